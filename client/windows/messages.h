// The client's modal message boxes behind an interface, so that the windows can be driven
// by tests with a recording fake.
#pragma once
#include <string>

class QWidget;

namespace cafe::client {

class IMessages {
 public:
  enum class Icon { kInformation, kError };
  virtual ~IMessages() = default;
  virtual void Show(const std::string& text, const std::string& title, Icon icon) = 0;
  // A question with Yes and No; true on Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

// Real message boxes. On a screenless platform (offscreen, minimal) nobody could close one,
// so the text goes to standard error instead and questions are answered No.
class QtMessages : public IMessages {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Show(const std::string& text, const std::string& title, Icon icon) override;
  bool AskYesNo(const std::string& text, const std::string& title) override;

 private:
  QWidget* parent_ = nullptr;
};

}  // namespace cafe::client
