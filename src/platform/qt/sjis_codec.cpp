#include "platform/qt/sjis_codec.h"

#include <QFile>

#include "core/utf8_sjis.h"

namespace {

// QChar is a char16_t in all but name.
std::u16string_view Utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size())};
}

}  // namespace

// These run on every drawn run of text: one allocation each, sized for the
// most the conversion can give and cut to what it gave.

QString SjisToUnicode(std::string_view sjis) {
    if (sjis.empty()) return {};
    QString text(qsizetype(sjis.size()), Qt::Uninitialized);
    text.resize(qsizetype(SjisToUtf16(sjis, reinterpret_cast<char16_t*>(text.data()))));
    return text;
}

std::string UnicodeToSjis(const QString& text) {
    std::string sjis(size_t(text.size()) * 2, '\0');
    sjis.resize(Utf16ToSjis(Utf16(text), sjis.data()));
    return sjis;
}

QString FirstCharOutsideSjis(const QString& text) {
    const std::u16string_view units = Utf16(text);
    const size_t at = FirstUtf16OutsideSjis(units);
    if (at == units.size()) return {};
    const bool pair = QChar::isHighSurrogate(units[at]) && at + 1 < units.size() &&
                      QChar::isLowSurrogate(units[at + 1]);
    return text.mid(qsizetype(at), pair ? 2 : 1);
}

QString OutsideSjisReason(const QString& lost) {
    const QString code =
        QString::number(lost.toUcs4().value(0), 16).toUpper().rightJustified(4, '0');
    return QStringLiteral("U+%1 has no Shift-JIS code and would reach the others as \"?\".")
        .arg(code);
}

std::string SjisPathToNative(std::string_view sjisPath) {
    const QByteArray native = QFile::encodeName(SjisToUnicode(sjisPath));
    return std::string(native.constData(), size_t(native.size()));
}
