// Empty stand-ins for the pages built elsewhere, so that the sheet has all
// its pages meanwhile.
#include <QLabel>
#include <QVBoxLayout>

#include "ui/setup_pages.h"

namespace {
// Makes a page that binds no field, so Leave passes through the default Check, and Apply has
// nothing to write or save.
std::unique_ptr<SetupPage> Placeholder(const char* title, SetupContext context) {
    auto page = std::make_unique<SetupPage>(QString::fromLatin1(title), context);
    // Built on the page, the layout belongs to it, as does the label below; neither needs deleting
    // by hand.
    auto* layout = new QVBoxLayout(page.get());
    layout->addWidget(new QLabel(QStringLiteral("(not available yet)"), page.get()));
    // The stretch takes the spare height and keeps the label at the top.
    layout->addStretch(1);
    return page;
}
}  // namespace

// The name and signature must match setup_pages.h, because the sheet's table takes the address of
// this function.
std::unique_ptr<SetupPage> MakeServerPage(SetupContext context) {
    return Placeholder("Server", context);
}
std::unique_ptr<SetupPage> MakeUserPage(SetupContext context) {
    return Placeholder("User", context);
}
std::unique_ptr<SetupPage> MakeChannelsPage(SetupContext context) {
    return Placeholder("Channels", context);
}
std::unique_ptr<SetupPage> MakeBeepPage(SetupContext context) {
    return Placeholder("Beep", context);
}
std::unique_ptr<SetupPage> MakeFontsPage(SetupContext context) {
    return Placeholder("Fonts", context);
}
std::unique_ptr<SetupPage> MakeKeywordPage(SetupContext context) {
    return Placeholder("Keyword", context);
}
std::unique_ptr<SetupPage> MakePluginPage(SetupContext context) {
    return Placeholder("Plugin", context);
}
