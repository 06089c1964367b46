// The Fonts page: one button per font kind, drawn in that kind's font and
// colour on the background, a background button, and the font chooser with
// its colour button. Choices are kept on the page until OK, which changes the
// desktop's font set, re-applies it to every open window and saves it.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <optional>

#include "core/kanji.h"
#include "platform/qt/sjis_codec.h"
#include "settings/font_set.h"
#include "ui/font_map.h"
#include "ui/setup_effects.h"
#include "ui/setup_pages.h"

namespace {

// Each bit of the 24-bit colour flipped: readable on any fill.
Colour Inverse(Colour colour) {
    return ~colour & 0xFFFFFF;
}

// The face name as stored: Shift-JIS, at most kMaxFaceName bytes, cut
// between characters.
std::string FaceNameOf(const QString& family) {
    const std::string sjis = UnicodeToSjis(family);
    size_t end = 0;
    while (end < sjis.size()) {
        const size_t step = IsSjisLead(static_cast<unsigned char>(sjis[end])) ? 2 : 1;
        if (end + step > kMaxFaceName || end + step > sjis.size()) break;
        end += step;
    }
    return sjis.substr(0, end);
}

// What the chooser gave, as stored attributes. The character set,
// precisions and pitch stay those of the font it started from; strike-out
// and underline are not the chooser's to give.
FontAttributes AttributesOf(const QFont& font, const FontAttributes& from) {
    FontAttributes a = from;
    int pixels = font.pixelSize();
    if (pixels <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        pixels = int(std::lround(font.pointSizeF() * dpi / 72.0));
    }
    a.height = -std::max(1, pixels);
    a.width = 0;
    a.weight = std::clamp(int(font.weight()), 1, 1000);
    a.italic = font.italic() ? 1 : 0;
    a.underline = 0;
    a.strikeOut = 0;
    a.faceName = FaceNameOf(font.family());
    if (!IsUsableFont(a)) a.faceName.clear();
    return a;
}

// A push button whose face is filled with a colour and shows its caption in
// a font and colour of its own.
class SwatchButton : public QPushButton {
  public:
    SwatchButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
        setAutoDefault(false);
    }
    void SetLook(const QFont& font, Colour text, Colour fill) {
        face_ = font;
        text_ = text;
        fill_ = fill;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(face_);
        const QSize base = QPushButton::sizeHint();
        const int inner = metrics.horizontalAdvance(text().remove('&')) + 16;
        return {std::max(base.width(), inner), std::max(base.height(), metrics.height() + 12)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const QRect inner = rect().adjusted(3, 3, -3, -3);
        painter.fillRect(inner, ToQColor(fill_));
        painter.setFont(face_);
        painter.setPen(ToQColor(text_));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = inner.adjusted(2, 2, -2, -2);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

  private:
    QFont face_;
    Colour text_ = 0;
    Colour fill_ = 0xFFFFFF;
};

// The font chooser: the platform-independent font dialog without its
// effects (no strike-out, no underline), with a colour button.
class FontChooser : public QDialog {
  public:
    FontChooser(const FontAttributes& font, Colour colour, QWidget* parent)
        : QDialog(parent), from_(font), colour_(colour) {
        setWindowTitle(QStringLiteral("Font"));
        setObjectName(QStringLiteral("fontChooser"));
        fonts_ = new QFontDialog(this);
        fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setCurrentFont(ToQFont(font));
        // Return and Escape belong to this dialog, not to the one inside it
        // (which would close itself and leave an empty frame).
        fonts_->installEventFilter(this);
        // The effects group holds strike-out and underline; the sample stays.
        // Without the effects beside it the sample would shrink to a line
        // too low for its text.
        for (QGroupBox* group : fonts_->findChildren<QGroupBox*>()) {
            if (!group->findChildren<QCheckBox*>().isEmpty())
                group->hide();
            else
                for (QLineEdit* sample : group->findChildren<QLineEdit*>())
                    sample->setMinimumHeight(64);
        }
        colourButton_ = new SwatchButton(QStringLiteral("&Color"), this);
        colourButton_->setObjectName(QStringLiteral("colour"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(colourButton_, &QPushButton::clicked, this, [this] { ChooseColour(); });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        auto* row = new QHBoxLayout;
        row->addWidget(colourButton_);
        row->addStretch();
        row->addWidget(buttons);
        layout->addLayout(row);
        ShowColour();
    }

    QFontDialog* fontDialog() const { return fonts_; }
    FontAttributes font() const { return AttributesOf(fonts_->currentFont(), from_); }
    Colour colour() const { return colour_; }
    void SetColour(Colour colour) {
        colour_ = colour;
        ShowColour();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == fonts_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                accept();
                return true;
            }
            if (key == Qt::Key_Escape) {
                reject();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

  private:
    void ShowColour() {
        colourButton_->SetLook(font_, Inverse(colour_), colour_);
        // The sample shows the chosen colour too.
        QPalette palette = fonts_->palette();
        palette.setColor(QPalette::Text, ToQColor(colour_));
        fonts_->setPalette(palette);
    }
    void ChooseColour() {
        const QColor chosen = QColorDialog::getColor(
            ToQColor(colour_), this, QStringLiteral("Color"), QColorDialog::DontUseNativeDialog);
        if (chosen.isValid()) SetColour(FromQColor(chosen));
    }

    FontAttributes from_;
    Colour colour_;
    QFont font_ = QApplication::font();
    QFontDialog* fonts_;
    SwatchButton* colourButton_;
};

class FontsPage : public SetupPage {
  public:
    FontsPage(SetupContext context, FontSet* fonts, ProfileStore* profile, SetupEffects& effects)
        : SetupPage(QStringLiteral("Fonts"), context),
          fonts_(fonts),
          profile_(profile),
          effects_(effects) {
        const FontSet shown = fonts_ ? *fonts_ : FontSet{};
        back_ = shown.back;
        auto* grid = new QGridLayout(this);
        for (int kind = 0; kind < kFontKindCount; ++kind) {
            const FontEntry& entry = shown.entries[size_t(kind)];
            Kind& k = kinds_[size_t(kind)];
            k.font = entry.font.value_or(shown.normal);
            k.colour = entry.colour;
            const QString caption = SjisToUnicode(FontKindName(FontKind(kind)));
            k.button = new SwatchButton(caption, this);
            k.button->setObjectName(caption);
            grid->addWidget(k.button, kind / 2, kind % 2);
            connect(k.button, &QPushButton::clicked, this, [this, kind] { ChooseFont(kind); });
        }
        background_ = new SwatchButton(QStringLiteral("&Background"), this);
        background_->setObjectName(QStringLiteral("background"));
        grid->addWidget(background_, kFontKindCount / 2, 0, 1, 2);
        grid->setRowStretch(kFontKindCount / 2 + 1, 1);
        connect(background_, &QPushButton::clicked, this, [this] { ChooseBackground(); });
        Redraw();
    }

    // What the choosers give, kept until OK.
    void ChooseFontWith(int kind, const FontAttributes& font, Colour colour) {
        Kind& k = kinds_[size_t(kind)];
        k.font = font;
        k.fontChosen = true;
        k.colour = colour;
        k.changed = true;
        Redraw();
    }
    void ChooseBackgroundWith(Colour colour) {
        if (colour == back_) return;
        back_ = colour;
        backChanged_ = true;
        for (Kind& k : kinds_) {
            if (k.colour == back_) k.colour = Inverse(back_);
            k.changed = true;
        }
        Redraw();
    }

  protected:
    void Commit() override {
        if (!fonts_) return;
        bool any = backChanged_;
        bool message = false;
        for (size_t kind = 0; kind < kinds_.size(); ++kind) {
            const Kind& k = kinds_[kind];
            if (!k.changed) continue;
            any = true;
            FontEntry& entry = fonts_->entries[kind];
            entry.colour = k.colour;
            if (k.fontChosen) {
                entry.font = k.font;
                message = message || kind == 0;
            }
        }
        if (message) RebuildVariants(*fonts_);
        if (backChanged_) fonts_->back = back_;
        if (!any) return;
        effects_.ApplyLookAll();
        if (profile_) {
            SetupEffects* effects = &effects_;
            SaveFonts(*fonts_, *profile_,
                      [effects](const std::string& text) { effects->ReportError(text); });
        }
    }

  private:
    struct Kind {
        SwatchButton* button = nullptr;
        FontAttributes font;
        bool fontChosen = false;
        Colour colour = 0;
        bool changed = false;
    };

    void Redraw() {
        for (Kind& k : kinds_) k.button->SetLook(ToQFont(k.font), k.colour, back_);
        background_->SetLook(QApplication::font(), Inverse(back_), back_);
    }

    void ChooseFont(int kind) {
        const Kind& k = kinds_[size_t(kind)];
        FontChooser chooser(k.font, k.colour, this);
        if (chooser.exec() == QDialog::Accepted)
            ChooseFontWith(kind, chooser.font(), chooser.colour());
    }

    void ChooseBackground() {
        const QColor chosen = QColorDialog::getColor(
            ToQColor(back_), this, QStringLiteral("Background"), QColorDialog::DontUseNativeDialog);
        if (chosen.isValid()) ChooseBackgroundWith(FromQColor(chosen));
    }

    FontSet* fonts_;
    ProfileStore* profile_;
    SetupEffects& effects_;
    std::array<Kind, kFontKindCount> kinds_;
    SwatchButton* background_;
    Colour back_ = 0xFFFFFF;
    bool backChanged_ = false;
};

}  // namespace

std::unique_ptr<SetupPage> MakeFontsPage(SetupContext context, FontSet* fonts,
                                         ProfileStore* profile, SetupEffects& effects) {
    return std::make_unique<FontsPage>(context, fonts, profile, effects);
}
