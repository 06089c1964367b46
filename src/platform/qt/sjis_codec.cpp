#include "platform/qt/sjis_codec.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Unicode has two code points for a few of code page 932's characters, and
// the conversion tables agree on only one of each. Input methods on Linux
// produce the other: mapped first, they are not lost.
char16_t Cp932Preferred(char16_t c) {
    switch (c) {
        case 0x301C:
            return 0xFF5E;  // wave dash -> full-width tilde
        case 0x2016:
            return 0x2225;  // double vertical line -> parallel to
        case 0x2212:
            return 0xFF0D;  // minus sign -> full-width hyphen-minus
        case 0x2014:
            return 0x2015;  // em dash -> horizontal bar
        case 0x00A2:
            return 0xFFE0;  // cent sign
        case 0x00A3:
            return 0xFFE1;  // pound sign
        case 0x00AC:
            return 0xFFE2;  // not sign
        case 0x00A6:
            return 0xFFE4;  // broken bar
        default:
            return c;
    }
}
}  // namespace

QString SjisToUnicode(std::string_view sjis) {
    // Opening a converter costs several times a short line's conversion:
    // one is kept per thread, and its error state cleared each time.
    thread_local QStringDecoder decoder("Shift_JIS", QStringDecoder::Flag::Stateless);
    decoder.resetState();
    QString text = decoder.decode(QByteArrayView(sjis.data(), qsizetype(sjis.size())));
    if (decoder.hasError()) {
        // The decoder marks what it could not read with U+001A; show that
        // as the replacement character, not as a control code.
        text.replace(QChar(0x1A), QChar(0xFFFD));
    }
    return text;
}

std::string UnicodeToSjis(const QString& text) {
    QString mapped = text;
    for (QChar& c : mapped) c = QChar(Cp932Preferred(c.unicode()));
    QStringEncoder encoder("Shift_JIS", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(mapped);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString FirstCharOutsideSjis(const QString& text) {
    const auto holds = [](const QString& part) {
        QString mapped = part;
        for (QChar& c : mapped) c = QChar(Cp932Preferred(c.unicode()));
        QStringEncoder encoder("Shift_JIS", QStringEncoder::Flag::Stateless);
        // The conversion runs when its result is taken.
        [[maybe_unused]] const QByteArray bytes = encoder.encode(mapped);
        return !encoder.hasError();
    };
    if (holds(text)) return {};
    // Rare: only then is the text taken apart, a code point at a time.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        if (!holds(one)) return one;
        i += n;
    }
    return {};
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
