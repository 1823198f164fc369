// The container's property store of the reusable controls: named values under keys compared
// without regard to case, read into a control's fields with a default, written with a
// default that is left out, and a notification when a setter changes a property.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace skin {

// Conversions a stored value undergoes when it is read into a typed field. Empty when the
// value cannot be read as that type (wrong kind, not a number, out of range).
template <class T>
std::optional<T> convertStored(const QVariant& v);

template <> std::optional<bool> convertStored<bool>(const QVariant& v);
template <> std::optional<std::int16_t> convertStored<std::int16_t>(const QVariant& v);
template <> std::optional<std::int32_t> convertStored<std::int32_t>(const QVariant& v);
// Colours: any 32-bit pattern, signed or not.
template <> std::optional<std::uint32_t> convertStored<std::uint32_t>(const QVariant& v);
template <> std::optional<float> convertStored<float>(const QVariant& v);
template <> std::optional<double> convertStored<double>(const QVariant& v);
template <> std::optional<QString> convertStored<QString>(const QVariant& v);
template <> std::optional<QFont> convertStored<QFont>(const QVariant& v);
template <> std::optional<QIcon> convertStored<QIcon>(const QVariant& v);
template <> std::optional<QImage> convertStored<QImage>(const QVariant& v);

class PropertyStore {
 public:
  bool contains(const QString& key) const { return find(key) != nullptr; }
  // The stored value, whatever its type.
  std::optional<QVariant> value(const QString& key) const;

  // Stores (or replaces) the value; the key keeps the spelling of this write.
  void write(const QString& key, const QVariant& v);
  // Leaves the key out when the value equals its default.
  template <class T>
  void write(const QString& key, const T& v, const T& def) {
    if (v == def) remove(key);
    else write(key, QVariant::fromValue(v));
  }
  void remove(const QString& key);
  void clear() { entries_.clear(); }

  // Reads into target: the default when the key is absent, the converted value when it can be
  // read; otherwise target keeps its previous value and the result is false.
  template <class T>
  bool read(const QString& key, T& target, const T& def) const {
    reads_.push_back(key);
    const QVariant* v = find(key);
    if (!v) {
      target = def;
      return true;
    }
    std::optional<T> got = convertStored<T>(*v);
    if (!got) return false;
    target = std::move(*got);
    return true;
  }
  // As read, but an absent key also leaves target unchanged.
  template <class T>
  bool readIfPresent(const QString& key, T& target) const {
    reads_.push_back(key);
    const QVariant* v = find(key);
    if (!v) return false;
    std::optional<T> got = convertStored<T>(*v);
    if (!got) return false;
    target = std::move(*got);
    return true;
  }

  // Keys in the order they were first written.
  QStringList keys() const;
  // Keys in the order they were asked for by read, since construction or clearReadLog.
  const QStringList& readLog() const { return reads_; }
  void clearReadLog() { reads_.clear(); }

 private:
  const QVariant* find(const QString& key) const;
  std::vector<std::pair<QString, QVariant>> entries_;
  mutable QStringList reads_;
};

// "Setter tells the container": a control calls propertyChanged with the property's name; the
// container (the window) listens if it wants to.
class PropertyNotifier {
 public:
  using Listener = std::function<void(const QString& name)>;
  void SetPropertyListener(Listener listener) { listener_ = std::move(listener); }

 protected:
  void propertyChanged(const QString& name) const {
    if (listener_) listener_(name);
  }

 private:
  Listener listener_;
};

}  // namespace skin
