/*
 * Edits a goods list through three text boxes and four buttons, with the list view object holding
 * the rows and deciding on refusals. A click on a row copies it into the boxes; add and change
 * read the boxes back, and remove needs only the selection. Refusals come back as codes and are
 * shown in one place. Nothing reaches the disk until Save, which writes the whole list, and load
 * or save exceptions end as messages.
 */
#include "server/windows/goods_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTreeWidget>

#include "platform/core/files.h"
#include "skin/chameleonbutton.h"
#include "skin/textbox.h"

namespace cafe::server {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const skin::text* box) { return box->Text().toStdString(); }
constexpr const char* kPriceLabel = "商品价格:         元";

}  // namespace

GoodsWindow::GoodsWindow(std::filesystem::path folder, IMessageBox& messages,
                         std::function<void()> onClosed)
    : SettingsForm(QStringLiteral("Form6"), QStringLiteral("销售设置"), kGoodsWidthTwips,
                   kGoodsHeightTwips, false),
      folder_(std::move(folder)),
      messages_(messages) {
  SetOnClosed(std::move(onClosed));
  listView1_ = new QTreeWidget(this);
  listView1_->setGeometry(10, 32, 502, 200);
  // The tree must exist first, since GoodsListView keeps a reference to it and sets up its columns
  // at once.
  goods_ = std::make_unique<GoodsListView>(*listView1_);

  AddLabel(QStringLiteral("商品名称:"), QRect(10, 245, 60, 16));
  texts_[0] = AddTextBox(QString(), QRect(70, 242, 150, 22));
  // The price box stands in the blanks of its label, between "商品价格:" and "元". The label
  // takes the half-width blanks of a fixed-pitch face, as the design font has them.
  QLabel* price = AddLabel(QString::fromUtf8(kPriceLabel), QRect(240, 245, 180, 16));
  QFont priceFont = price->font();
  priceFont.setFamilies({QStringLiteral("WenQuanYi Zen Hei Mono"), priceFont.family()});
  price->setFont(priceFont);
  const QFontMetrics metrics(priceFont);
  // The box is placed by measured text, so it follows the font in use. With a 54 pixel caption and
  // 6 pixel blanks, it starts at 240 + 54 + 2 = 296 and is 9 * 6 - 4 = 50 wide, leaving 2 pixels
  // free on each side.
  const int boxX = 240 + metrics.horizontalAdvance(QStringLiteral("商品价格:")) + 2;
  const int boxW = metrics.horizontalAdvance(QString(9, QLatin1Char(' '))) - 4;
  texts_[1] = AddTextBox(QString(), QRect(boxX, 242, boxW, 22));
  AddLabel(QStringLiteral("商品说明:"), QRect(10, 275, 60, 16));
  texts_[2] = AddTextBox(QString(), QRect(70, 272, 442, 22));

  const char* captions[] = {"加入商品", "修改商品", "删除商品", "保存设置"};
  // Caption i belongs to Button(i + 1), so reordering the captions would also need the connections
  // below changed. The steps of 128 leave gaps of 10, and the last button ends at 394 + 118 = 512,
  // level with the list's right edge.
  for (int i = 0; i < 4; ++i)
    buttons_[i] = AddChameleon(QString::fromUtf8(captions[i]), QRect(10 + i * 128, 316, 118, 26));

  connect(listView1_, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
  connect(TextBox(1), &skin::text::Change, this, [this] { nameChanged_ = true; });
  connect(Button(1), &skin::chameleonButton::Click, this, [this] { OnAdd(); });
  connect(Button(2), &skin::chameleonButton::Click, this, [this] { OnChange(); });
  connect(Button(3), &skin::chameleonButton::Click, this, [this] { OnRemove(); });
  connect(Button(4), &skin::chameleonButton::Click, this, [this] { SaveAndClose(); });
}

void GoodsWindow::Load() {
  RememberSize();
  try {
    goods_->Load(FindNoCase(folder_, "Client/Pay.txt"));
  } catch (const std::exception& e) {
    // The window opens with what was read; the message says the list is not the file's.
    messages_.Show(std::string("商品列表载入失败: ") + e.what(), "错误提示",
                   IMessageBox::Icon::kError);
  }
}

void GoodsWindow::OnListClick() {
  const GoodsRow* row = goods_->Selected();
  // A click can leave nothing selected, as Ctrl with a click deselects in single selection mode;
  // the boxes then keep their text.
  if (!row) return;
  // Copied because the pointer leads into the list, while SetText can run connected slots before
  // the later fields are read.
  const GoodsRow shown = *row;
  TextBox(1)->SetText(Q(shown.name));
  TextBox(2)->SetText(Q(shown.price));
  TextBox(3)->SetText(Q(shown.description));
}

void GoodsWindow::ShowRefusal(GoodsRefusal refusal) {
  // kNone also covers a change without a selected row, which therefore passes silently.
  if (refusal != GoodsRefusal::kNone)
    messages_.Show(GoodsRefusalMessage(refusal), "错误提示", IMessageBox::Icon::kError);
}

void GoodsWindow::OnAdd() {
  const GoodsRefusal r = goods_->Add(S(TextBox(1)), S(TextBox(2)), S(TextBox(3)));
  // A refused add leaves the flag as it was, and so does OnChange, even when it succeeds.
  if (r == GoodsRefusal::kNone) nameChanged_ = false;
  ShowRefusal(r);
}

void GoodsWindow::OnChange() {
  ShowRefusal(goods_->ChangeSelected(S(TextBox(1)), S(TextBox(2)), S(TextBox(3))));
}

void GoodsWindow::OnRemove() { goods_->RemoveSelected(); }

bool GoodsWindow::Save() {
  try {
    goods_->Save(FindNoCase(folder_, "Client/Pay.txt"));
    return true;
  } catch (const std::exception& e) {
    messages_.Show(std::string("商品设置保存失败: ") + e.what(), "错误提示",
                   IMessageBox::Icon::kError);
    // False reports the failure to the base form; the rows stay in memory for another try.
    return false;
  }
}

}  // namespace cafe::server
