// The goods order window through its main window: the catalogue of Pay.txt, the basket and
// total after double-clicks, clearing, and the purchase datagram.
#include <QLabel>
#include <QTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "client/windows/goods_window.h"
#include "client/windows/main_window.h"
#include "client/windows/test_support.h"
#include "skin/chameleonbutton.h"

namespace cafe::client {
namespace {

using cafe::testing::TempDir;
using testing::FakeMessages;
using testing::Receiver;
using testing::WriteGbLines;

// Flattens a list to one string per row, top down, with cells joined by '|', so a basket row reads
// "可乐|X 1" and whole tables compare in one check.
QStringList Rows(QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
    rows << cells.join('|');
  }
  return rows;
}

// Starts each test with a loaded main window and a goods window opened by a real click on the buy
// button, over a fresh temporary folder.
class GoodsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteGbLines(dir_ / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
    WriteGbLines(dir_ / "Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
    // The name differs in case from the "Pay.txt" the window asks for, to exercise the lookup. The
    // contents hold an empty line, which gives no row, a price that is no number, and 0.1, which
    // has no exact binary form.
    WriteGbLines(dir_ / "pay.TXT", "可乐|3|冰镇\n雪 碧|2.5|500ml\n\n坏价|三元|x\n茶|0.1|绿茶\n");
    main_ = std::make_unique<MainWindow>(dir_.path(), RepeatLimit(dir_ / "Data.Dat"), messages_);
    ASSERT_TRUE(main_->Load());
    main_->show();
    QTest::mouseClick(main_->BuyButton(), Qt::LeftButton);
    ASSERT_NE(main_->Goods(), nullptr);
  }
  GoodsWindow& Goods() { return *main_->Goods(); }
  // The plain click comes first because the handler works on the selected row. Positions are
  // relative to the viewport, the widget that receives the list's mouse events. A failed assertion
  // here leaves just this helper, not the calling test.
  void DoubleClick(const QString& name) {
    QTreeWidget* list = Goods().Catalogue();
    const auto found = list->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QRect r = list->visualItemRect(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  std::string Total() { return Goods().Total()->text().toStdString(); }

  TempDir dir_;
  FakeMessages messages_;
  // Declared last and so destroyed first, while the folder and messages it was built with still
  // exist.
  std::unique_ptr<MainWindow> main_;
};

TEST_F(GoodsWindowTest, CatalogueShowsTheFileReversedAndTheMainWindowHides) {
  EXPECT_FALSE(main_->isVisible());
  EXPECT_TRUE(Goods().isVisible());
  EXPECT_EQ(Rows(Goods().Catalogue()),
            QStringList({"茶|0.1|绿茶", "坏价|三元|x", "雪 碧|2.5|500ml", "可乐|3|冰镇"}));
  EXPECT_EQ(Total(), "0.00元");
  EXPECT_TRUE(Rows(Goods().BasketList()).isEmpty());
}

// Runs each click sequence on a newly opened window. Newly added goods appear on top, and repeats
// raise the quantity in place. Totals drop needless decimals: 3 + 2.5 gives 5.5元, and three times
// 0.1 must read 0.3元 with no binary rounding tail. A refused price adds one message and leaves the
// basket as it was.
TEST_F(GoodsWindowTest, DoubleClicksFillTheBasketAndTheTotal) {
  struct Case {
    std::vector<QString> clicks;
    QStringList basket;
    std::string total;
    bool refused;
  } cases[] = {
      {{"可乐"}, {"可乐|X 1"}, "3元", false},
      {{"可乐", "雪 碧"}, {"雪 碧|X 1", "可乐|X 1"}, "5.5元", false},
      {{"可乐", "可乐", "可乐"}, {"可乐|X 3"}, "9元", false},
      {{"茶", "茶", "茶"}, {"茶|X 3"}, "0.3元", false},
      {{"可乐", "坏价"}, {"可乐|X 1"}, "3元", true},
      {{"坏价"}, {}, "0.00元", true},
  };
  for (const auto& c : cases) {
    Goods().close();
    // Closing merely schedules the window's deletion. Handling that event here gets rid of the old
    // window, so that the next click opens a new one with an empty basket.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Messages of the case before would otherwise count towards this one's expected 0 or 1.
    messages_.shown.clear();
    QTest::mouseClick(main_->BuyButton(), Qt::LeftButton);
    ASSERT_NE(main_->Goods(), nullptr);
    for (const QString& name : c.clicks) DoubleClick(name);
    const std::string label = c.clicks.back().toStdString();
    EXPECT_EQ(Rows(Goods().BasketList()), c.basket) << label;
    EXPECT_EQ(Total(), c.total) << label;
    ASSERT_EQ(messages_.shown.size(), c.refused ? 1u : 0u) << label;
    if (c.refused) {
      EXPECT_NE(messages_.Last().find("三元"), std::string::npos) << messages_.Last();
    }
  }
}

// Two goods at 3 and one at 2.5 make 8.5. First both questions are answered with no, which must
// change and send nothing; then, with no answer queued, the questions count as accepted.
TEST_F(GoodsWindowTest, ClearAsksFirstAndSendSendsTheBasketText) {
  Receiver server;
  ASSERT_TRUE(server.Bound());
  DoubleClick("可乐");
  DoubleClick("雪 碧");
  DoubleClick("可乐");

  messages_.answers = {false};
  QTest::mouseClick(Goods().ClearButton(), Qt::LeftButton);
  EXPECT_EQ(Total(), "8.5元");
  messages_.answers = {false};
  QTest::mouseClick(Goods().SendButton(), Qt::LeftButton);
  // Nothing may arrive after the refused question; a datagram here would also upset the later Next
  // calls.
  EXPECT_EQ(server.Next(200), std::nullopt);
  EXPECT_EQ(messages_.asked, std::vector<std::string>({"清空提示: 您确定要清空已购商品清单么?",
                                                      "购买提示: 您确定要提交已购商品清单?"}));

  QTest::mouseClick(Goods().SendButton(), Qt::LeftButton);
  // In the request the blanks are gone from the name and the quantity, and each item ends in a
  // slash. 可乐 keeps its place below 雪碧 although it was clicked again last. The text is compared in
  // the encoding used for sending.
  EXPECT_EQ(server.Next(), FromUtf8("PAY|雪碧X1/可乐X2/(共计:8.5元)|127.0.0.1"));
  EXPECT_EQ(messages_.Last(), "呼叫信息发送成功!");
  EXPECT_EQ(Total(), "8.5元");  // the basket stays, and so does the window
  EXPECT_TRUE(Goods().isVisible());

  QTest::mouseClick(Goods().ClearButton(), Qt::LeftButton);
  EXPECT_EQ(Total(), "0.00元");
  EXPECT_TRUE(Rows(Goods().BasketList()).isEmpty());
  QTest::mouseClick(Goods().SendButton(), Qt::LeftButton);
  // An empty basket is still sent, with no items before the total.
  EXPECT_EQ(server.Next(), FromUtf8("PAY|(共计:0.00元)|127.0.0.1"));
}

// The file is rewritten while the window is open, so the single new row proves that reopening
// reads it again; the total of 0.00元 proves that the old basket is gone.
TEST_F(GoodsWindowTest, ClosingShowsTheMainWindowAndReopeningStartsAfresh) {
  DoubleClick("可乐");
  WriteGbLines(dir_ / "pay.TXT", "面包|4|x\n");
  Goods().close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main_->Goods(), nullptr);
  EXPECT_TRUE(main_->isVisible());
  QTest::mouseClick(main_->BuyButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(Goods().Catalogue()), QStringList({"面包|4|x"}));
  EXPECT_EQ(Total(), "0.00元");
}

}  // namespace
}  // namespace cafe::client

namespace cafe::client {
namespace {

// Within the rounding of a 16-bit-per-pixel surface.
bool Near(const QColor& a, const QColor& b) {
  // With 5 bits for red and blue the steps are about 8, with 6 bits for green about 4. Blue 214
  // cut to 5 bits is 208, a difference of 6, and still matches.
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 4 &&
         std::abs(a.blue() - b.blue()) <= 8;
}

// True as soon as one pixel matches, so text and shading in the area do no harm. bottom() and
// right() are the last pixels inside a QRect, hence <=; the area must lie within the image and use
// its coordinates.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Near(image.pixelColor(x, y), colour)) return true;
  return false;
}

// The windows as drawn: sizes in twips / 15, the information box in the frame's back colour,
// the buttons' face colour and the total in red.
TEST_F(GoodsWindowTest, WindowsAreDrawnInTheirSizesAndColours) {
  // Opening the goods window in SetUp hid this one, so it is shown again before being grabbed.
  main_->show();
  const QImage mainImage = main_->grab().toImage();
  EXPECT_EQ(mainImage.size(), QSize(274, 195));
  const QWidget* info = main_->InfoBox();
  // The sample point lies three pixels above the box's lower edge, mapped to window coordinates
  // because the grabbed image uses those.
  const QPoint infoBottom = info->mapTo(main_.get(), QPoint(info->width() / 2, info->height() - 3));
  EXPECT_TRUE(Near(mainImage.pixelColor(infoBottom), QColor(0xEF, 0xE6, 0xD6)))
      << mainImage.pixelColor(infoBottom).name().toStdString();
  const QWidget* call = main_->CallButton();
  // Two pixels are trimmed from each side so that the button's border can't supply the match.
  EXPECT_TRUE(HasColour(mainImage, call->geometry().adjusted(2, 2, -2, -2), QColor(0xD4, 0xD0, 0xC8)));
  EXPECT_NE(mainImage.pixelColor(100, 10), mainImage.pixelColor(100, 40));  // the title bar

  DoubleClick("雪 碧");
  const QImage goodsImage = Goods().grab().toImage();
  EXPECT_EQ(goodsImage.size(), QSize(336, 346));
  // Smoothed glyph edges blend with the background, so the check looks for some red pixel in the
  // label, not for a fixed point.
  EXPECT_TRUE(HasColour(goodsImage, Goods().Total()->geometry(), QColor(Qt::red)));
}

}  // namespace
}  // namespace cafe::client
