/*
 * Draws and runs a custom title bar on a frameless top-level window, and handles its moving,
 * resizing, tray icon and stored properties. Input arrives through eventFilter, installed on the
 * window and on picForm_: motion sets the glyph flags, press starts a move or an edge resize,
 * release carries out the click. Painting goes into two cached pictures, barImage_ and
 * windowImage_, which the Paint events copy out. LayoutTitleBar rebuilds bar, frame and window
 * region after a resize or a changed property. Positions are compared in twips and converted to
 * pixels for Qt, and closing_ stops bar layouts once the window is going away.
 */
#include "vistaform.h"

#include "fonts.h"
#include "gdi.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace skin {
namespace {

// At 15 twips per pixel this makes a bar of 26 pixels.
constexpr int kBarHeightTwips = 390;

// Changing window flags hides a shown widget, so it is shown again afterwards. The early return
// matters because PaintWindowFrame calls this on every frame paint, and without it the window
// would be hidden and shown each time.
void makeFrameless(QWidget* w) {
  if (w->windowFlags().testFlag(Qt::FramelessWindowHint) && w->isWindow()) return;
  const bool visible = w->isVisible();
  w->setWindowFlags(w->windowFlags() | Qt::Window | Qt::FramelessWindowHint);
  if (visible) w->show();
}

}  // namespace

VistaForm::VistaForm(QWidget* window, const QString& name, std::unique_ptr<TrayIcon> tray)
    : QWidget(window), window_(window), name_(name), tray_(tray ? std::move(tray) : makeTrayIcon()) {
  installFontSubstitutes();
  setObjectName(name);
  // Creation: every show flag but the tray's on, font size 8, level 15, no limits, style 0.
  twipsPerPixelX_ = int(roundHalfEven(1440.0 / logicalDpiX()));
  twipsPerPixelY_ = int(roundHalfEven(1440.0 / logicalDpiY()));
  // A twip is 1/1440 inch, so 96 dpi gives 15 twips per pixel and 120 dpi gives 12. From 2880 dpi
  // on the rounding gives 0, which would turn every scaled length into nothing.
  if (twipsPerPixelX_ <= 0) twipsPerPixelX_ = kTwipsPerPixel96;
  if (twipsPerPixelY_ <= 0) twipsPerPixelY_ = kTwipsPerPixel96;
  edgeX_ = 5 * twipsPerPixelX_;
  edgeY_ = 5 * twipsPerPixelY_;
  caption_ = name;
  loadColourScheme(0, scheme_);
  barTextColour_ = toQColor(foreColor_);
  barFont_ = window ? window->font() : QWidget::font();
  CreateTitleControls();
  tray_->setActivationHandler([this](TrayActivation a) { trayActivated(a); });
  if (window_) {
    window_->installEventFilter(this);
    // Without tracking, the window would report motion only while a button is held, and
    // applyPointerRule could not show the resize cursors.
    window_->setMouseTracking(true);
    makeFrameless(window_);
  }
}

VistaForm::~VistaForm() {
  if (tmrMouseMove_) tmrMouseMove_->stop();
  removeTrayIcon();
  if (window_) window_->removeEventFilter(this);
}

// ---- Child objects, layout and painting ----

void VistaForm::CreateTitleControls() {
  // The constructor, layoutAndPaint, InitProperties and ReadProperties all call this; the flag
  // keeps a second call from making another bar and timer.
  if (controlsCreated_) return;
  picForm_ = new QWidget(this);
  picForm_->setObjectName(QStringLiteral("picForm"));
  picForm_->setMouseTracking(true);
  // The Paint event copies out a picture of the whole bar, so Qt need not clear the background
  // first.
  picForm_->setAttribute(Qt::WA_OpaquePaintEvent);
  picForm_->installEventFilter(this);
  picForm_->show();
  tmrMouseMove_ = new QTimer(this);
  tmrMouseMove_->setObjectName(QStringLiteral("tmrMouseMove"));
  // The timer stays idle until hoverTracking sees the first motion over the bar.
  tmrMouseMove_->setInterval(10);
  connect(tmrMouseMove_, &QTimer::timeout, this, &VistaForm::HoverTick);
  controlsCreated_ = true;
}

BarGeometry VistaForm::barGeometry() const {
  return {width(), height(), twipsPerPixelX_, twipsPerPixelY_};
}

BarGeometry VistaForm::windowGeometry() const {
  if (!window_) return {0, 0, twipsPerPixelX_, twipsPerPixelY_};
  return {window_->width(), window_->height(), twipsPerPixelX_, twipsPerPixelY_};
}

bool VistaForm::parentMaximised() const { return window_ && window_->isMaximized(); }

QPoint VistaForm::toTwips(const QPoint& px) const {
  return {px.x() * twipsPerPixelX_, px.y() * twipsPerPixelY_};
}

// During a layout the region is only noted, so the rectangle and the rounded shape that follow
// each other there reach the window as one change.
void VistaForm::setRegion(const QRegion& region) {
  pendingRegion_ = region;
  if (!inLayout_) flushRegion();
}

void VistaForm::flushRegion() {
  // The platform redraws the window for every new region; give it only real changes.
  if (window_ && window_->mask() != pendingRegion_) window_->setMask(pendingRegion_);
}

void VistaForm::SetRectRegion() {
  if (window_) setRegion(QRegion(0, 0, window_->width(), window_->height()));
}

// The rectangle comes first as the fallback: a maximised window gets no region from its picture
// and so keeps straight corners. Otherwise PaintTitleBar replaces it, and flushRegion applies
// whichever came last.
void VistaForm::LayoutTitleBar() {
  inLayout_ = true;
  SetRectRegion();
  layoutAndPaint();
  inLayout_ = false;
  flushRegion();
}

void VistaForm::layoutAndPaint() {
  if (closing_) return;
  CreateTitleControls();
  if (window_) setGeometry(0, 0, window_->width(), twipsToPixels(kBarHeightTwips, twipsPerPixelY_));
  picForm_->setGeometry(0, 0, width(), height());
  picForm_->raise();
  raise();
  barPainted_ = false;
  PaintTitleBar();
  barPainted_ = true;
}

void VistaForm::repaintBar() {
  barPainted_ = false;
  PaintTitleBar();
}

void VistaForm::relayout() { LayoutTitleBar(); }

void VistaForm::PaintTitleBar() {
  // Callers that need a new picture clear the flag first, as repaintBar and layoutAndPaint do.
  if (barPainted_) return;
  const BarGeometry g = barGeometry();
  QImage img = gradientPicture(g.width, g.height, scheme_.titleTop, scheme_.titleBottom);
  // Without a gradient the previous bar picture stays in use.
  if (img.isNull()) return;

  barFont_.setBold(fontBold_);
  barFont_.setItalic(fontItalic_);
  if (fontSize_ > 0) barFont_.setPointSizeF(fontSize_);
  barFont_.setStrikeOut(fontStrike_);
  barFont_.setUnderline(fontUnderline_);
  {
    // The block ends this painter before the picture is passed on and drawn to again.
    QPainter p(&img);
    // Twips from the left: 90 are 6 pixels at 15 twips per pixel. The icon takes 60 to 300, pixels
    // 4 to 20, so the caption then moves to 330, pixel 22.
    int captionX = 90;
    if (displayIcon_ && !icon_.isNull()) {
      const int x = twipsToPixels(60, g.twipsPerPixelX), y = twipsToPixels(60, g.twipsPerPixelY);
      const int s = twipsToPixels(240, g.twipsPerPixelX);
      p.drawPixmap(x, y, icon_.pixmap(s, s).scaled(s, s));
      captionX = 330;
    }
    p.setFont(barFont_);
    p.setPen(barTextColour_);
    const QFontMetrics fm(barFont_);
    const int textHeight = fm.height() * g.twipsPerPixelY;
    // Centred by height: a 16-pixel font in a 26-pixel bar leaves (390 - 240) / 2 = 75 twips, 5
    // pixels, above the text. drawText takes the baseline, so the ascent is added below.
    const int top = twipsToPixels((g.height * g.twipsPerPixelY - textHeight) / 2, g.twipsPerPixelY);
    p.drawText(QPoint(twipsToPixels(captionX, g.twipsPerPixelX), top + fm.ascent()), caption_);
  }
  barImage_ = img;
  DrawMinimiseGlyph();
  DrawMaximiseGlyph();
  DrawCloseGlyph();
  drawBarOutline(barImage_, g, scheme_);
  // The region is read from the picture, so the corners must be cut in it first. A maximised
  // window skips these steps and leaves windowPicture_ as it was.
  if (!parentMaximised()) {
    cutBarCorners(barImage_, g, scheme_);
    windowPicture_ = barImage_;
    RegionFromPicture();
  }
  picForm_->update();
  PaintWindowFrame();
  barPainted_ = true;
}

void VistaForm::RegionFromPicture() {
  if (!window_) return;
  setRegion(regionFromPicture(windowPicture_, window_->width(), window_->height(), glyph::kCornerKey));
}

void VistaForm::PaintWindowFrame() {
  if (!window_) return;
  makeFrameless(window_);
  if (transparency_) MakeSemiTransparent(window_, transparencyLevel_);
  const BarGeometry g = windowGeometry();
  if (g.width <= 0 || g.height <= 0) return;
  QImage img(g.width, g.height, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so the whole area gets the window's background colour
  // before the bar picture and the frame go on top.
  img.fill(window_->palette().color(window_->backgroundRole()));
  if (!windowPicture_.isNull()) {
    QPainter p(&img);
    p.drawImage(0, 0, windowPicture_);
  }
  drawWindowFrame(img, g, scheme_);
  windowImage_ = img;
  window_->update();
}

void VistaForm::DrawMinimiseGlyph() {
  if (showMin_ && !barImage_.isNull()) drawMinimiseGlyph(barImage_, barGeometry(), scheme_, style_, min_);
}

void VistaForm::DrawMaximiseGlyph() {
  if (showMax_ && !barImage_.isNull())
    drawMaximiseGlyph(barImage_, barGeometry(), scheme_, style_, max_, parentMaximised());
}

void VistaForm::DrawCloseGlyph() {
  if (showClose_ && !barImage_.isNull()) drawCloseGlyph(barImage_, barGeometry(), scheme_, style_, close_);
}

// Draws over the glyphs already in barImage_ without a new gradient. A glyph whose show flag went
// off is skipped, not erased, which is why the show setters go through relayout.
void VistaForm::redrawGlyphs() {
  DrawMinimiseGlyph();
  DrawMaximiseGlyph();
  DrawCloseGlyph();
  if (picForm_) picForm_->update();
}

void VistaForm::clearGlyphFlags() { min_ = max_ = close_ = {}; }

// ---- Properties ----

void VistaForm::SetCaption(const QString& caption) {
  caption_ = caption;
  propertyChanged(QStringLiteral("Caption"));
  repaintBar();
}

void VistaForm::SetDisplayIcon(bool on) {
  displayIcon_ = on;
  propertyChanged(QStringLiteral("DisplayIcon"));
  relayout();
}

// PaintTitleBar writes the separate style fields back into barFont_, so they must be copied here
// or the old bold or size would return. A font given in pixels reports a point size of -1, which
// that paint ignores, and so it keeps its pixel size.
void VistaForm::SetFont(const QFont& font) {
  barFont_ = font;
  fontBold_ = font.bold();
  fontItalic_ = font.italic();
  fontSize_ = float(font.pointSizeF());
  fontStrike_ = font.strikeOut();
  fontUnderline_ = font.underline();
  relayout();
  propertyChanged(QStringLiteral("Font"));
  repaintBar();
}

void VistaForm::SetForeColor(Colour c) {
  foreColor_ = c;
  barTextColour_ = toQColor(c);
  propertyChanged(QStringLiteral("ForeColor"));
  repaintBar();
}

// Giving an icon also turns its display on, so a caller who wants it hidden calls
// SetDisplayIcon(false) after this.
void VistaForm::SetIcon(const QIcon& icon) {
  icon_ = icon;
  if (window_) window_->setWindowIcon(icon);
  propertyChanged(QStringLiteral("Icon"));
  displayIcon_ = true;
  relayout();
}

// The four limits are in twips, and 0 or less means none. They are only stored here: the maximums
// act at the first show and on maximising, and all four while an edge is dragged.
void VistaForm::SetMaxHeight(std::int32_t twips) { maxHeight_ = twips; propertyChanged(QStringLiteral("MaxHeight")); }
void VistaForm::SetMaxWidth(std::int32_t twips) { maxWidth_ = twips; propertyChanged(QStringLiteral("MaxWidth")); }
void VistaForm::SetMinHeight(std::int32_t twips) { minHeight_ = twips; propertyChanged(QStringLiteral("MinHeight")); }
void VistaForm::SetMinWidth(std::int32_t twips) { minWidth_ = twips; propertyChanged(QStringLiteral("MinWidth")); }

void VistaForm::SetShowCloseButton(bool on) {
  showClose_ = on;
  propertyChanged(QStringLiteral("ShowCloseButton"));
  relayout();
}

void VistaForm::SetShowMinimiseButton(bool on) {
  showMin_ = on;
  propertyChanged(QStringLiteral("ShowMinimiseButton"));
  relayout();
}

void VistaForm::SetShowMaximiseButton(bool on) {
  showMax_ = on;
  propertyChanged(QStringLiteral("ShowMaximiseButton"));
  relayout();
}

void VistaForm::SetShowSystemTrayIcon(bool on) {
  showTray_ = on;
  propertyChanged(QStringLiteral("ShowSystemTrayIcon"));
  relayout();
}

// The scheme's text colour replaces a colour set by hand, so a caller who wants both calls
// SetStyle before SetForeColor.
void VistaForm::SetStyle(std::int32_t style) {
  style_ = style;
  loadColourScheme(style, scheme_);
  foreColor_ = fromQColor(scheme_.text);
  barTextColour_ = scheme_.text;
  propertyChanged(QStringLiteral("Style"));
  PaintWindowFrame();
  repaintBar();
}

void VistaForm::SetTransparency(bool on) {
  transparency_ = on;
  propertyChanged(QStringLiteral("Transparency"));
  relayout();
}

// Text that does not convert returns false and changes nothing. The range is left to
// MakeSemiTransparent, which does not apply levels outside 0 to 100.
bool VistaForm::SetTransparencyLevel(const QString& level) {
  const std::optional<std::int16_t> n = convertStored<std::int16_t>(QVariant(level));
  if (!n) return false;
  transparencyLevel_ = *n;
  propertyChanged(QStringLiteral("TransparencyLevel"));
  relayout();
  return true;
}

// ---- Persistence ----

void VistaForm::InitProperties() {
  CreateTitleControls();
  if (window_) makeFrameless(window_);
  loadColourScheme(style_, scheme_);
  PaintWindowFrame();
  if (window_) window_->setWindowIcon(QIcon());
  caption_ = name_;
}

// Style comes first because the scheme is loaded from it. ForeColor is read later and sets the
// caption colour by itself, so the scheme's text colour plays no part here. Frame and bar are
// painted only after the values are in.
void VistaForm::ReadProperties(const PropertyStore& s) {
  if (window_) makeFrameless(window_);
  s.read("Style", style_, 0);
  loadColourScheme(style_, scheme_);
  CreateTitleControls();
  s.read("Caption", caption_, name_);
  s.read("DisplayIcon", displayIcon_, false);
  const QFont containerFont = window_ ? window_->font() : QWidget::font();
  QFont stored = containerFont;
  // Only the family is taken from the stored font; bold, italic and size have keys of their own,
  // and PaintTitleBar merges those fields into barFont_.
  if (s.read("Font", stored, containerFont)) barFont_.setFamily(stored.family());
  s.readIfPresent("FontBold", fontBold_);
  s.readIfPresent("FontItalic", fontItalic_);
  s.readIfPresent("FontSize", fontSize_);
  s.readIfPresent("FontStrikeThru", fontStrike_);
  s.readIfPresent("FontUnderline", fontUnderline_);
  s.read<Colour>("ForeColor", foreColor_, 0);
  s.read("Icon", icon_, QIcon());
  s.read("MaxHeight", maxHeight_, 0);
  s.read("MaxWidth", maxWidth_, 0);
  s.read("MinHeight", minHeight_, 0);
  s.read("MinWidth", minWidth_, 0);
  s.read("ShowCloseButton", showClose_, true);
  s.read("ShowMinimiseButton", showMin_, true);
  s.read("ShowMaximiseButton", showMax_, true);
  s.read("ShowSytemTrayIcon", showTray_, false);
  s.read("Transparency", transparency_, false);
  s.read<std::int16_t>("TransparencyLevel", transparencyLevel_, 15);
  SetTaskbarButton(true);
  if (transparency_ && window_) MakeSemiTransparent(window_, transparencyLevel_);
  barTextColour_ = toQColor(foreColor_);
  PaintWindowFrame();
  LayoutTitleBar();
}

void VistaForm::WriteProperties(PropertyStore& s) const {
  const QFont containerFont = window_ ? window_->font() : QWidget::font();
  s.write<QString>("Caption", caption_, name_);
  s.write<bool>("DisplayIcon", displayIcon_, false);
  s.write<QFont>("Font", barFont_, containerFont);
  s.write("FontBold", barFont_.bold());
  s.write<Colour>("ForeColor", foreColor_, 0);
  s.write("FontItalic", barFont_.italic());
  s.write("FontSize", float(barFont_.pointSizeF()));
  s.write("FontStrikethru", barFont_.strikeOut());
  s.write("FontUnderline", barFont_.underline());
  // An icon cleared since the last save must not come back, so its key is removed.
  if (!icon_.isNull()) s.write("Icon", icon_);
  else s.remove("Icon");
  s.write<std::int32_t>("MaxHeight", maxHeight_, 0);
  s.write<std::int32_t>("MaxWidth", maxWidth_, 0);
  s.write<std::int32_t>("MinHeight", minHeight_, 0);
  s.write<std::int32_t>("MinWidth", minWidth_, 0);
  s.write<bool>("ShowCloseButton", showClose_, true);
  s.write<bool>("ShowMinimiseButton", showMin_, true);
  s.write<bool>("ShowMaximiseButton", showMax_, true);
  s.write<bool>("ShowSytemTrayIcon", showTray_, false);
  s.write<std::int32_t>("Style", style_, 0);
  s.write<bool>("Transparency", transparency_, false);
  s.write<std::int16_t>("TransparencyLevel", transparencyLevel_, 15);
}

void VistaForm::SetTaskbarButton(bool show) {
  if (!window_) return;
  // A window still being built is left for its code to show: children added to a visible
  // widget would stay hidden.
  const bool visible = window_->isVisible();
  Qt::WindowFlags f = window_->windowFlags() | Qt::Window | Qt::FramelessWindowHint;
  // A tool window has no taskbar button; a plain top-level window has one.
  if (show && (f & Qt::WindowType_Mask) == Qt::Tool) f = (f & ~Qt::WindowType_Mask) | Qt::Window;
  // Qt::Tool contains the bit of Qt::Window, so adding Window alone cannot turn one type into the
  // other; the type bits have to be cleared before the new type is set.
  if (!show) f = (f & ~Qt::WindowType_Mask) | Qt::Tool;
  if (f != window_->windowFlags()) window_->setWindowFlags(f);
  // Runs even if the flags did not change, and showNormal also ends a maximised or minimised
  // state.
  if (visible) window_->showNormal();
}

// ---- Transparency and tray ----

std::int32_t VistaForm::MakeSemiTransparent(QWidget* window, std::int16_t percent) {
  // The level is the share let through: 15 gives 0.85 * 255 = 216.75, rounded to 217, an opacity
  // of about 0.85. At 0 the window is solid, at 100 invisible. Levels beyond these put alpha
  // outside 0 to 255 and return 1 before the window is looked at; a null window returns 2.
  const long alpha = roundHalfEven((100.0 - percent) / 100.0 * 255.0);
  if (alpha < 0 || alpha > 255) return 1;
  if (!window) return 2;
  window->window()->setWindowOpacity(double(alpha) / 255.0);
  return 0;
}

void VistaForm::addTrayIcon() { tray_->add(icon_, trayTip(caption_)); }

void VistaForm::removeTrayIcon() {
  if (tray_ && tray_->isShown()) tray_->remove();
}

void VistaForm::DeleteIconFromTray() { removeTrayIcon(); }

// A caption of "-" makes a separator, for which bChecked is ignored. The item joins the list
// before its default mark and state are set, since both look it up by id; find stops at the first
// match, so ids need to be unique.
void VistaForm::AddSysTrayItem(std::int32_t menuId, const QString& menuCaption, bool bDefault, bool bChecked,
                               std::int32_t eItemState) {
  if (!trayMenu_) trayMenu_ = std::make_unique<TrayMenu>();
  TrayMenuItem item;
  item.id = menuId;
  if (menuCaption == QLatin1String("-")) {
    item.separator = true;
  } else {
    item.caption = menuCaption;
    item.checked = bChecked;
  }
  trayMenu_->add(item);
  if (bDefault) trayMenu_->setDefault(menuId);
  if (eItemState == TrayItemInert || eItemState == TrayItemGreyed)
    if (TrayMenuItem* it = trayMenu_->find(menuId)) it->state = eItemState;
}

// Replaces all three settings at once, so a caller also passes the values it wants to keep. An
// unknown id or a missing menu is ignored, and a state other than inert or greyed means enabled.
void VistaForm::AmendSysTrayItem(std::int32_t menuId, bool bDefault, bool bChecked, std::int32_t eItemState) {
  if (!trayMenu_) return;
  TrayMenuItem* it = trayMenu_->find(menuId);
  if (!it) return;
  it->checked = bChecked;
  it->isDefault = bDefault;
  it->state = (eItemState == TrayItemInert || eItemState == TrayItemGreyed) ? eItemState : TrayItemEnabled;
}

void VistaForm::trayActivated(TrayActivation a) {
  if (!window_) return;
  if (a == TrayActivation::LeftDoubleClick) {
    if (window_->isVisible()) {
      window_->hide();
      window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
    } else {
      window_->showNormal();
    }
    return;
  }
  // Keeps applyPointerRule from choosing the vertical resize cursor for the top and bottom edges
  // while popup waits.
  trayMenuOpen_ = true;
  const int id = trayMenu_ ? tray_->popup(*trayMenu_, QCursor::pos(), window_) : 0;
  // The receiver of Execute may destroy this form, so members are touched again only if it
  // survived. The signal is also sent with 0, when there is no menu or it was dismissed.
  const QPointer<VistaForm> self(this);
  emit Execute(id);
  if (!self) return;
  trayMenuOpen_ = false;
  if (closing_) {
    removeTrayIcon();
    trayMenu_.reset();
  }
}

// ---- Window events ----

void VistaForm::parentLoad() {
  if (showTray_) addTrayIcon();
  // Without maximums a state such as minimised is reset, while maximised is kept. With them the
  // window starts at its maximum size: 6000 twips make 400 pixels at 15 twips per pixel.
  if (maxHeight_ <= 0 && maxWidth_ <= 0) {
    if (!parentMaximised() && window_->windowState() != Qt::WindowNoState)
      window_->setWindowState(Qt::WindowNoState);
  } else {
    if (maxHeight_ > 0) window_->resize(window_->width(), twipsToPixels(maxHeight_, twipsPerPixelY_));
    if (maxWidth_ > 0) window_->resize(twipsToPixels(maxWidth_, twipsPerPixelX_), window_->height());
  }
  PaintWindowFrame();
}

// The menu is dropped together with the icon. If there was one, closing_ is set as well, so later
// resize events no longer paint the bar.
void VistaForm::parentUnload() {
  removeTrayIcon();
  if (trayMenu_) {
    trayMenu_.reset();
    closing_ = true;
  }
}

// With a maximum set, maximising means resizing to that limit, and a side without a limit keeps
// its length.
void VistaForm::maximiseAction() {
  if (!window_) return;
  if (parentMaximised()) {
    window_->showNormal();
  } else if (maxHeight_ <= 0 && maxWidth_ <= 0) {
    window_->showMaximized();
  } else {
    if (maxHeight_ > 0) window_->resize(window_->width(), twipsToPixels(maxHeight_, twipsPerPixelY_));
    if (maxWidth_ > 0) window_->resize(twipsToPixels(maxWidth_, twipsPerPixelX_), window_->height());
  }
}

void VistaForm::doubleClick() {
  if (!window_) return;
  // With the maximise glyph hidden, a double click can restore the window but not enlarge it.
  if (parentMaximised() || !showMax_) {
    if (window_->windowState() != Qt::WindowNoState) window_->showNormal();
    return;
  }
  maximiseAction();
}

// The rules run from weak to strong and the last match wins. At 15 twips per pixel, x = 45, y =
// 150 lies in the left band of 75 and asks for the horizontal cursor, but the rule for the bar's
// inside turns it back to the arrow. At x = 45, y = 45 the corner rule comes after that one and
// gives the diagonal cursor.
void VistaForm::applyPointerRule(int x, int y, bool leftHeld) {
  if (!window_) return;
  const int W = window_->width() * twipsPerPixelX_, H = window_->height() * twipsPerPixelY_;
  const int w = width() * twipsPerPixelX_, h = height() * twipsPerPixelY_;
  Qt::CursorShape shape = Qt::ArrowCursor;
  (void)leftHeld;  // without the button the rules below still decide
  const bool right = x + edgeX_ > W - edgeX_, left = x < edgeX_;
  const bool bottom = y > H - edgeY_, top = y < edgeY_;
  if (right || left) shape = Qt::SizeHorCursor;
  if (!trayMenuOpen_ && (bottom || y < 30)) shape = Qt::SizeVerCursor;
  if (y > 30 && y <= h + 15 && x > 30 && x < w - 30) shape = Qt::ArrowCursor;
  if ((right && bottom) || (left && top)) shape = Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) shape = Qt::SizeBDiagCursor;
  window_->setCursor(shape);
}

// Glyph areas are measured from the right edge, so they follow the width. For a bar of 463 pixels
// at 15 twips each, W is 6945 and the minimise area runs from 5475 to 5895, pixels 365 to 393, in
// pixel rows 5 to 20.
void VistaForm::hoverTracking(int x, int y, Qt::MouseButtons buttons) {
  const int W = width() * twipsPerPixelX_;
  const bool rows = y >= 75 && y <= 300;
  // A press that began on one glyph must not trigger another: while mouseDown_ is set, a glyph
  // moved onto gets hover but not pressed, and release needs both.
  const bool leftOnly = buttons == Qt::LeftButton && !mouseDown_;
  const auto enter = [&](GlyphFlags& on, GlyphFlags& off1, GlyphFlags& off2) {
    off1.hover = false;
    off2.hover = false;
    on.hover = true;
    if (leftOnly) on.pressed = true;
  };
  if (rows && x >= W - 1470 && x <= W - 1050) enter(min_, max_, close_);
  else if (rows && x >= W - 1005 && x <= W - 575) enter(max_, min_, close_);
  else if (rows && x >= W - 520 && x <= W - 105) enter(close_, min_, max_);
  else clearGlyphFlags();
  if (!tmrMouseMove_->isActive()) tmrMouseMove_->start();
  applyPointerRule(x, y, buttons & Qt::LeftButton);
}

// eventFilter handles no leave event for the bar, so this poll notices that the cursor has gone.
// glyphsIdle_ allows one redraw after that and then spares a repaint every 10 ms.
void VistaForm::HoverTick() {
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  if (under && under == picForm_) {
    glyphsIdle_ = false;
    redrawGlyphs();
    return;
  }
  clearGlyphFlags();
  if (!glyphsIdle_) {
    redrawGlyphs();
    glyphsIdle_ = true;
  }
}

void VistaForm::press(int x, int y, const QPoint& global) {
  if (!window_) return;
  mouseDown_ = true;
  // The pressed glyph keeps its hover flag, so that a click without any motion acts.
  if (min_.hover) {
    max_ = close_ = {};
    min_.pressed = true;
    DrawMinimiseGlyph();
    picForm_->update();
  } else if (max_.hover) {
    min_ = close_ = {};
    max_.pressed = true;
    DrawMaximiseGlyph();
    picForm_->update();
  } else if (close_.hover) {
    min_ = max_ = {};
    close_.pressed = true;
    DrawCloseGlyph();
    picForm_->update();
  }
  pressActive_ = true;
  const int w = width() * twipsPerPixelX_;
  // The caption area ends 1500 twips before the right edge, left of the minimise area that starts
  // at 1470, so pressing a glyph does not start a move.
  if (x < w - 1500 && y > 30 && y <= 375) {
    window_->setCursor(Qt::SizeAllCursor);
    QWindow* handle = window_->windowHandle();
    if (handle && handle->startSystemMove()) {
      // The system's move loop takes the rest of the press, its release included.
      pressActive_ = false;
      mouseDown_ = false;
    } else {
      // Without a system move, later motion events move the window from this grab point and
      // origin.
      moving_ = true;
      moveGrab_ = global;
      moveOrigin_ = window_->pos();
    }
    window_->setCursor(Qt::ArrowCursor);
    return;
  }
  const QPoint cursor = toTwips(global);
  const QRect g(toTwips(window_->pos()), QSize(window_->width() * twipsPerPixelX_, window_->height() * twipsPerPixelY_));
  // The cursor relative to the window. At 15 twips per pixel an edge is 75 twips wide, so cx = 60
  // grabs the left one.
  const int cx = cursor.x() - g.left(), cy = cursor.y() - g.top();
  edges_ = {};
  if (cx < edgeX_) { edges_.left = true; startWidth_ = g.width(); }
  if (cy < edgeY_) { edges_.top = true; startHeight_ = g.height(); }
  if (cx > g.width() - edgeX_) edges_.right = true;
  if (cy > g.height() - edgeY_) edges_.bottom = true;
  // For a single edge the cursor is put exactly on its line, so the first pass finds the present
  // size and the window does not jump. At a corner the last matching test decides the position.
  QPoint at = cursor;
  if (edges_.left) at = {g.left(), g.top() + cy};
  if (edges_.top) at = {g.left() + cx, g.top()};
  if (edges_.right) at = {g.left() + g.width(), g.top() + cy};
  if (edges_.bottom) at = {g.left() + cx, g.top() + g.height()};
  const QPoint atPx(twipsToPixels(at.x(), twipsPerPixelX_), twipsToPixels(at.y(), twipsPerPixelY_));
  if (edges_.any()) QCursor::setPos(atPx);
  start_ = toTwips(atPx);
  resizing_ = edges_.any();
  // A first pass without any motion, so a window already outside its limits is corrected on the
  // press itself.
  pressLoopPass(atPx);
}

void VistaForm::pressLoopPass(const QPoint& global) {
  if (!resizing_ || !window_) return;
  const auto px = [&](int tw, int tpp) { return twipsToPixels(tw, tpp); };
  // Applies at most one limit per call and tells whether it did. The 5 twips of slack are a third
  // of a pixel at 15 twips per pixel: with a maximum height of 6000, a window of 6000 passes and
  // one of 6015 is cut back to 400 pixels.
  const auto limits = [&]() {
    const int W = window_->width() * twipsPerPixelX_, H = window_->height() * twipsPerPixelY_;
    if (maxHeight_ > 0 && H - 5 > maxHeight_) window_->resize(window_->width(), px(maxHeight_, twipsPerPixelY_));
    else if (maxWidth_ > 0 && W - 5 > maxWidth_) window_->resize(px(maxWidth_, twipsPerPixelX_), window_->height());
    else if (minHeight_ > 0 && minHeight_ > H + 5) window_->resize(window_->width(), px(minHeight_, twipsPerPixelY_));
    else if (minWidth_ > 0 && minWidth_ > W + 5) window_->resize(px(minWidth_, twipsPerPixelX_), window_->height());
    else return false;
    resizing_ = false;  // the resize stops; a new press continues it
    return true;
  };
  if (limits()) return;
  const QPoint c = toTwips(global);
  const int cx = c.x(), cy = c.y();
  if (edges_.left) {
    // The right edge must stay put, so the width grows by what the left edge moved: with a start
    // at 1500 and a width of 6000, a cursor at 1350 gives 6150, and 1350 + 6150 is still 7500.
    // Widths of two edge bands or less are skipped.
    const int nw = startWidth_ + start_.x() - cx;
    if (nw > 2 * edgeX_)
      window_->setGeometry(px(cx, twipsPerPixelX_), window_->y(), px(nw, twipsPerPixelX_), window_->height());
  }
  if (edges_.top) {
    const int nh = startHeight_ + start_.y() - cy;
    if (nh > 2 * edgeY_)
      window_->setGeometry(window_->x(), px(cy, twipsPerPixelY_), window_->width(), px(nh, twipsPerPixelY_));
  }
  if (edges_.right) {
    const int left = window_->x() * twipsPerPixelX_;
    if (cx - left > 2 * edgeX_) window_->resize(px(cx - left, twipsPerPixelX_), window_->height());
  }
  if (edges_.bottom) {
    const int top = window_->y() * twipsPerPixelY_;
    if (cy - top > 2 * edgeY_) window_->resize(window_->width(), px(cy - top, twipsPerPixelY_));
  }
  limits();  // the loop's next pass comes at once
}

void VistaForm::moveByDelta(const QPoint& global) {
  // Measured from the press each time, not from the last event, so errors cannot add up.
  if (window_) window_->move(moveOrigin_ + (global - moveGrab_));
}

void VistaForm::release() {
  if (!window_) return;
  // A click counts only if the glyph is shown, was pressed and still has the cursor over it.
  if (min_.hover && showMin_ && min_.pressed) {
    window_->showMinimized();
  } else if (max_.hover && showMax_ && max_.pressed) {
    maximiseAction();
  } else if (!(close_.hover && showClose_ && close_.pressed)) {
    min_.pressed = max_.pressed = close_.pressed = false;
    redrawGlyphs();
  } else if (showTray_) {
    // Without a notification area a hidden window could never come back.
    if (tray_->isAvailable()) window_->hide();
    else window_->showMinimized();
  } else {
    tmrMouseMove_->stop();
    // Set before close(), so that events it causes no longer paint the bar. close() may also
    // delete the window and this child with it, hence the guard.
    closing_ = true;
    removeTrayIcon();
    const QPointer<VistaForm> self(this);
    window_->close();
    if (!self) return;
  }
  mouseDown_ = false;
  glyphsIdle_ = false;
}

void VistaForm::endPressLoop() {
  // After a system move this is not reached, because press has already cleared pressActive_.
  pressActive_ = moving_ = resizing_ = false;
  if (closing_ || !window_) return;
  redrawGlyphs();
  window_->update();
}

bool VistaForm::eventFilter(QObject* watched, QEvent* event) {
  const bool onBar = watched == picForm_;
  const bool onWindow = window_ && watched == window_.data();
  if (!onBar && !onWindow) return QWidget::eventFilter(watched, event);
  const QPointer<VistaForm> self(this);
  switch (event->type()) {
    case QEvent::Paint: {
      QPainter p(static_cast<QWidget*>(watched));
      p.drawImage(0, 0, onBar ? barImage_ : windowImage_);
      // The bar widget has nothing of its own to paint, so its event ends here. The window's event
      // goes on, and its own painting lands on top of the picture.
      return onBar;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint tw = toTwips(e->position().toPoint());
      if (onBar) hoverTracking(tw.x(), tw.y(), e->buttons());
      else applyPointerRule(tw.x(), tw.y(), e->buttons() & Qt::LeftButton);
      // Global positions are used because the window itself moves under the cursor, which would
      // shift local ones.
      if (pressActive_ && (e->buttons() & Qt::LeftButton)) {
        if (moving_) moveByDelta(e->globalPosition().toPoint());
        else pressLoopPass(e->globalPosition().toPoint());
      }
      return onBar;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) {
        const QPoint tw = toTwips(e->position().toPoint());
        press(tw.x(), tw.y(), e->globalPosition().toPoint());
      }
      return onBar;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      release();
      // release() can close the window and delete this object, so self is tested before a member
      // is read.
      if (self && pressActive_ && e->button() == Qt::LeftButton) endPressLoop();
      return onBar;
    }
    case QEvent::MouseButtonDblClick: {
      if (onBar && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) doubleClick();
      return onBar;
    }
    case QEvent::Show:
      // Later shows, such as a return from the tray, must not apply the start size again.
      if (onWindow && !loaded_) {
        loaded_ = true;
        parentLoad();
      }
      return false;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      if (onWindow) {
        LayoutTitleBar();
        if (window_) window_->update();
      }
      return false;
    case QEvent::Close:
      if (onWindow) {
        // Let the window decide first; only a close it accepts unloads it.
        static_cast<QObject*>(window_.data())->event(event);
        if (self && event->isAccepted()) parentUnload();
        return true;
      }
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace skin
