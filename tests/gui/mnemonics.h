// The Alt keys of a window: its menu bar's titles, its buttons and the labels
// that lead to a field. Two on one letter means one of them never works.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

inline QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Each letter taken twice, with the two texts that take it.
inline std::vector<std::string> MnemonicClashes(QWidget* window) {
    std::map<QChar, QString> taken;
    std::vector<std::string> clashes;
    auto take = [&](const QString& text) {
        const QChar key = MnemonicOf(text);
        if (key.isNull()) return;
        auto [it, fresh] = taken.emplace(key, text);
        if (!fresh) clashes.push_back((it->second + " / " + text).toStdString());
    };
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* action : bar->actions()) take(action->text());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window)) take(button->text());
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy()) take(label->text());
    return clashes;
}
