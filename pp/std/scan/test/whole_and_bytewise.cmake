# Runs ttshost over one text whole and again fed one byte at a time;
# the chunks must be the same. -D TTSHOST= CONFIG= INTERFACE= INPUT= CODEPAGE=
foreach(run whole bytewise)
  if(run STREQUAL "whole")
    set(cut --piece 1024)
  else()
    set(cut --piece 1)
  endif()
  execute_process(COMMAND ${TTSHOST} --config ${CONFIG} --interface ${INTERFACE} --kind pp --messages
                          --input ${INPUT} --codepage ${CODEPAGE} --print 6,18 ${cut}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ttshost (${run}) failed (${rc}): ${err}")
  endif()
endforeach()
if(NOT out_whole STREQUAL out_bytewise)
  message(FATAL_ERROR "chunks differ\n--- whole\n${out_whole}\n--- byte by byte\n${out_bytewise}")
endif()
string(FIND "${out_whole}" "channel 18" markers)
if(markers EQUAL -1)
  message(FATAL_ERROR "no chunks:\n${out_whole}")
endif()
message(STATUS "same chunks whole and byte by byte")
