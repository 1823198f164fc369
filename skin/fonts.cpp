/*
 * Registers, once per process, the same ordered list of CJK fonts as substitutes for each Chinese
 * face name.
 */
#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace skin {

void installFontSubstitutes() {
  static bool done = false;
  if (done) return;
  done = true;
  // Order matters: with several installed, the earlier one is preferred.
  const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
                        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN")};
  for (const char* name : {"宋体", "新宋体", "SimSun", "NSimSun", "黑体", "SimHei", "楷体_GB2312",
                           "仿宋_GB2312", "微软雅黑", "Microsoft YaHei"})
    QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
}

}  // namespace skin
