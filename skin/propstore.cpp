/*
 * Turns loosely typed stored values into the field types of the controls, and keeps the values in
 * a list searched from front to back. Numeric reads pass through numberOf, which brings each
 * accepted kind to a double; integer targets then go through wholeNumber for rounding and a range
 * check. A failed conversion gives nullopt, which the store's read methods report as false without
 * touching the target. Lookup, replacement and removal share sameKey, so they agree on which keys
 * are equal.
 */
#include "propstore.h"

#include "gdi.h"

#include <QPixmap>

#include <cmath>
#include <limits>

namespace skin {
namespace {

bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A stored number as a double; text must hold a number (blanks around it allowed).
std::optional<double> numberOf(const QVariant& v) {
  switch (v.typeId()) {
    // True counts as -1, as does the text "True" below, so a Boolean read into an integer field
    // gives -1.
    case QMetaType::Bool: return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar:
    case QMetaType::Double: case QMetaType::Float: {
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (ok) return d;
      return std::nullopt;
    }
    case QMetaType::QString: {
      const QString s = v.toString().trimmed();
      if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return -1.0;
      if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0.0;
      bool ok = false;
      const double d = s.toDouble(&ok);
      if (ok && std::isfinite(d)) return d;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Rounds before checking the range: 32767.4 still fits a 16-bit field, while 32767.5 rounds to the
// even 32768 and is refused.
template <class I>
std::optional<I> wholeNumber(const QVariant& v, double lo, double hi) {
  const std::optional<double> d = numberOf(v);
  if (!d) return std::nullopt;
  const double r = double(roundHalfEven(*d));
  if (r < lo || r > hi) return std::nullopt;
  return I(std::int64_t(r));
}

}  // namespace

template <> std::optional<bool> convertStored<bool>(const QVariant& v) {
  const std::optional<double> d = numberOf(v);
  if (!d) return std::nullopt;
  // Compared without rounding, so 0.4 is true although it would read as 0 into an integer.
  return *d != 0.0;
}

template <> std::optional<std::int16_t> convertStored<std::int16_t>(const QVariant& v) {
  return wholeNumber<std::int16_t>(v, -32768.0, 32767.0);
}

template <> std::optional<std::int32_t> convertStored<std::int32_t>(const QVariant& v) {
  return wholeNumber<std::int32_t>(v, -2147483648.0, 2147483647.0);
}

template <> std::optional<std::uint32_t> convertStored<std::uint32_t>(const QVariant& v) {
  // The range joins the signed and unsigned 32-bit ranges, hence the 64-bit step. The cast below
  // wraps negatives modulo 2^32, so -1 becomes 0xFFFFFFFF.
  const std::optional<std::int64_t> n = wholeNumber<std::int64_t>(v, -2147483648.0, 4294967295.0);
  if (!n) return std::nullopt;
  return std::uint32_t(*n);
}

template <> std::optional<float> convertStored<float>(const QVariant& v) {
  const std::optional<double> d = numberOf(v);
  // Tested while still a double, because converting a finite value beyond float's range is
  // undefined.
  if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
  return float(*d);
}

template <> std::optional<double> convertStored<double>(const QVariant& v) { return numberOf(v); }

template <> std::optional<QString> convertStored<QString>(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) return v.toString();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  // numberOf only tests that the kind is numeric; the text comes from the variant itself.
  if (numberOf(v)) return v.toString();
  return std::nullopt;
}

template <> std::optional<QFont> convertStored<QFont>(const QVariant& v) {
  if (v.typeId() == QMetaType::QFont) return v.value<QFont>();
  return std::nullopt;
}

template <> std::optional<QIcon> convertStored<QIcon>(const QVariant& v) {
  if (v.typeId() == QMetaType::QIcon) return v.value<QIcon>();
  if (v.typeId() == QMetaType::QPixmap) return QIcon(v.value<QPixmap>());
  // QPixmap needs a running QGuiApplication, so this conversion does too.
  if (v.typeId() == QMetaType::QImage) return QIcon(QPixmap::fromImage(v.value<QImage>()));
  return std::nullopt;
}

template <> std::optional<QImage> convertStored<QImage>(const QVariant& v) {
  if (v.typeId() == QMetaType::QImage) return v.value<QImage>();
  if (v.typeId() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
  return std::nullopt;
}

// The pointer leads into entries_, so a later write, remove or clear can invalidate it.
const QVariant* PropertyStore::find(const QString& key) const {
  for (const auto& [k, v] : entries_)
    if (sameKey(k, key)) return &v;
  return nullptr;
}

std::optional<QVariant> PropertyStore::value(const QString& key) const {
  if (const QVariant* v = find(key)) return *v;
  return std::nullopt;
}

// A replaced entry keeps its position and takes the new spelling. Since a matching key is never
// added twice, find and remove meet at most one match.
void PropertyStore::write(const QString& key, const QVariant& v) {
  for (auto& [k, old] : entries_)
    if (sameKey(k, key)) {
      k = key;
      old = v;
      return;
    }
  entries_.emplace_back(key, v);
}

void PropertyStore::remove(const QString& key) {
  std::erase_if(entries_, [&](const auto& e) { return sameKey(e.first, key); });
}

QStringList PropertyStore::keys() const {
  QStringList out;
  for (const auto& e : entries_) out << e.first;
  return out;
}

}  // namespace skin
