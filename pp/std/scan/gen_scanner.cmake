cmake_policy(SET CMP0053 NEW)
# Makes one build's scanner: fills the template with the build's prefix, character classes and
# extra rules, then runs flex. Any message from flex fails the build.
# -D TEMPLATE= CLASSES= RULES= PREFIX= FLEX= LEX_OUT= C_OUT=
file(READ ${TEMPLATE} text)
file(READ ${CLASSES} classes)
file(READ ${RULES} rules)
string(REPLACE "@@PREFIX@@" "${PREFIX}" text "${text}")
string(REPLACE "@@CLASSES@@" "${classes}" text "${text}")
string(REPLACE "@@GB_RULES@@" "${rules}" text "${text}")
file(WRITE ${LEX_OUT} "${text}")
execute_process(COMMAND ${FLEX} -o ${C_OUT} ${LEX_OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  file(REMOVE ${C_OUT})
  message(FATAL_ERROR "flex on ${LEX_OUT} (exit ${rc}):\n${out}${err}")
endif()
