/*
 * Builds a skinned window of fixed size and ties closing it to saving. The constructor sets size,
 * font and title bar and leaves the window hidden; a derived class then adds its controls through
 * the Add helpers, which parent them to the window so that Qt deletes them with it. Closing passes
 * through closeEvent, which asks the derived Save() and runs the closed callback only when that
 * succeeds.
 */
#include "server/windows/settings_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>

#include "skin/chameleonbutton.h"
#include "skin/fonts.h"
#include "skin/propstore.h"
#include "skin/textbox.h"
#include "skin/vistaform.h"
#include "skin/xpcombo.h"

namespace cafe::server {

void BringUp(QWidget* window) {
  // Only the minimised bit is cleared, so a maximised window comes back maximised.
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

SettingsForm::SettingsForm(const QString& objectName, const QString& caption, int widthTwips,
                           int heightTwips, bool centre) {
  skin::installFontSubstitutes();
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(objectName);
  setWindowTitle(caption);
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  setFont(font);
  resize(TwipsToPx(widthTwips), TwipsToPx(heightTwips));
  // resizeEvent restores this size, so it is stored before one can arrive; 5535 x 4485 twips give
  // 369 x 299 pixels.
  remembered_ = size();

  titleBar_ = new skin::VistaForm(this, QStringLiteral("VistaForm1"));
  skin::PropertyStore store;
  store.write("Style", 1);
  store.write("ForeColor", 0xFFFFFF);  // scheme 1's text colour, stored with the design
  store.write("Caption", caption);
  store.write("ShowCloseButton", false);
  store.write("ShowMinimiseButton", false);
  store.write("ShowMaximiseButton", false);
  titleBar_->ReadProperties(store);
  // Reading the properties gives the window its taskbar button, which shows it; the opener
  // shows it after the load.
  hide();

  if (centre) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
}

void SettingsForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The nested resize raises this event again, which then finds the sizes equal and stops.
  if (!isMinimized() && size() != remembered_) resize(remembered_);
}

bool SettingsForm::SaveAndClose() {
  close();
  // WA_DeleteOnClose deletes later, from the event loop, so the member can still be read here.
  return saved_;
}

void SettingsForm::closeEvent(QCloseEvent* event) {
  if (!saved_) {
    if (!Save()) {
      event->ignore();
      return;
    }
    // Set before the callback, which may ask Closed(); a repeated close then neither saves nor
    // calls back again.
    saved_ = true;
    hide();
    if (onClosed_) onClosed_();
  }
  event->accept();
}

QLabel* SettingsForm::AddLabel(const QString& caption, const QRect& geometry) {
  auto* label = new QLabel(caption, this);
  label->setGeometry(geometry);
  return label;
}

skin::chameleonButton* SettingsForm::AddChameleon(const QString& caption, const QRect& geometry) {
  auto* button = new skin::chameleonButton(this);
  button->applyStandardDesign();
  button->SetCaption(caption);
  button->setGeometry(geometry);
  return button;
}

skin::text* SettingsForm::AddTextBox(const QString& designText, const QRect& geometry) {
  auto* box = new skin::text(this);
  box->setGeometry(geometry);
  box->SetText(designText);
  return box;
}

skin::XPCombo* SettingsForm::AddCombo(bool locked, const QRect& geometry) {
  auto* combo = new skin::XPCombo(this);
  combo->SetLocked(locked);
  combo->setGeometry(geometry);
  return combo;
}

}  // namespace cafe::server
