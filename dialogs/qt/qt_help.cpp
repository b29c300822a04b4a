/*
 * Shows help topics as HTML in one window that is created on first use and then reused. A request
 * is resolved to a section and a help file; links, Contents and Back then load further sections
 * from that same file. All of them go through ShowSection, which keeps the current section and the
 * history that Back walks.
 */
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/qt/qt_services.h"
#include "dialogs/qt/qt_text.h"
#include "platform/helpfile.h"

CQtHelpService::CQtHelpService() = default;

// The window has no parent that would delete it, so the service must.
CQtHelpService::~CQtHelpService() { delete window_.data(); }

void CQtHelpService::EnsureWindow() {
    if (window_) return;
    // A window of its own, owned by nobody: modal dialogs block only their
    // owners, so help stays usable while one of them is open.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("helpWindow"));
    window->setWindowTitle(QtDisplayText(GetAppTitle()) + QStringLiteral(" Help"));
    window->resize(560, 480);
    auto* layout = new QVBoxLayout(window);
    auto* buttons = new QHBoxLayout;
    // The theme's pictures where it has them; the words say it all otherwise.
    auto* contents = new QPushButton(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("&Contents"), window);
    contents->setObjectName(QStringLiteral("helpContents"));
    auto* back = new QPushButton(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"), window);
    back->setObjectName(QStringLiteral("helpBack"));
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addStretch();
    layout->addLayout(buttons);
    browser_ = new QTextBrowser(window);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // With this off, a click only emits anchorClicked, and FollowLink decides what happens.
    browser_->setOpenLinks(false);   // we load topics ourselves
    layout->addWidget(browser_);
    // The window is the context object, so these connections, which capture the service, end with
    // it.
    QObject::connect(browser_, &QTextBrowser::anchorClicked, window, [this](const QUrl& url) { FollowLink(url); });
    QObject::connect(contents, &QPushButton::clicked, window, [this] { ShowSection("contents", true); });
    QObject::connect(back, &QPushButton::clicked, window, [this] { Back(); });
    window_ = window;
}

bool CQtHelpService::ShowSection(const CString& section, bool remember) {
    CString html;
    // Loading comes first, so a missing topic opens no window and leaves the shown section and
    // history alone.
    if (!LoadHelpTopic(file_, section, html)) return false;
    EnsureWindow();
    // Going from contents to a to b leaves contents, a in the history. Back then takes a and
    // passes false, so b is not pushed and a second Back reaches contents. Showing the current
    // section again adds nothing.
    if (remember && !section_.empty() && section_ != section) history_.push_back(section_);
    section_ = section;
    browser_->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    window_->show();
    window_->raise();
    window_->activateWindow();
    return true;
}

bool CQtHelpService::Show(const HelpRequest& request) {
    if (request.command == HELP_QUIT) {
        // Closing only hides the window, so a later request can show it again.
        if (window_) window_->close();
        history_.clear();
        return true;
    }
    const CString section = HelpSectionId(request.command, request.data);
    if (section.empty()) return false;
    // Kept for the links and buttons, which name a section but no file.
    file_ = request.helpFile.empty() ? GetHelpFilePath() : request.helpFile;
    return ShowSection(section, true);
}

bool CQtHelpService::FollowLink(const QUrl& url) {
    // A bare "#topic" names a section of the current help file. A link with a path, such as
    // "other#topic", fails this test and, having no scheme, ends in false.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
        return ShowSection(QtBytes(url.fragment()), true);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
        url.scheme() == QLatin1String("mailto"))
        return QDesktopServices::openUrl(url);
    return false;
}

bool CQtHelpService::Back() {
    if (history_.empty()) return false;
    // Copied before the pop, which destroys the element that back() refers to.
    const CString previous = history_.back();
    history_.pop_back();
    return ShowSection(previous, false);
}
