// Brantel desktop application: Module1.Main.
//
//   brantel [--data-root DIR] [--quit-after-ms N]
//   brantel --help | --version
//
// --data-root chooses the data folders (else BRANTEL_HOME, else the user's
// data folder). --quit-after-ms closes the main window after N ms of running,
// through the ordinary close path, so scripted runs end cleanly and write
// their registry values as a user's exit would; such an unattended run
// writes its message boxes to stderr (answering with the default button)
// instead of waiting for somebody to press one.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>

#include "app/Wiring.h"
#include "app/ui/AreaCommands.h"
#include "platform/Messages.h"
#include "shell/ErrorTrace.h"
#include "shell/Startup.h"
#include "shell/ui/QtMessages.h"
#include "shell/ui/frmMain.h"
#include "shell/ui/frmSplash.h"

namespace {

struct Options {
    std::optional<std::string> dataRoot;
    int quitAfterMs = -1;
};

const char* const kUsage = "usage: brantel [--data-root DIR] [--quit-after-ms N]\n"
                           "       brantel --help | --version\n";

void usage() { std::fputs(kUsage, stderr); }

void printHelp()
{
    std::fputs(kUsage, stdout);
    std::fputs("\nRuns the air-flow bench program.\n\n"
               "  --data-root DIR     the data folders (else BRANTEL_HOME, else ~/.local/share/Brantel)\n"
               "  --quit-after-ms N   close after N ms through the ordinary exit; message boxes go to\n"
               "                      stderr, answered with their default button\n\n"
               "Without a display: QT_QPA_PLATFORM=offscreen runs it unseen, scripts/run shows a headless\n"
               "demo, and brantel-cli does the work from the command line (brantel-cli --help).\n",
               stdout);
}

bool isSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Answered before the toolkit starts: without a display it would abort
// inside its own start-up before the program could say anything.
std::optional<int> answerWithoutToolkit(int argc, char** argv)
{
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printHelp();
            return 0;
        }
        if (a == "--version") {
            std::printf("Brantel %s\n", BRANTEL_VERSION_TEXT);
            return 0;
        }
        platformGiven = platformGiven || a == "-platform" || a.rfind("-platform=", 0) == 0;
    }
    if (platformGiven || isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return std::nullopt;
    std::fputs("brantel: no display (DISPLAY is not set): start it in a desktop session, or with "
               "QT_QPA_PLATFORM=offscreen to run unseen; scripts/run shows a headless demo, brantel-cli --help "
               "the command line\n",
               stderr);
    return 2;
}

// Qt has already taken its own options (-platform, ...) out of argv.
bool parseOptions(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if ((a == "--data-root" || a == "--quit-after-ms") && i + 1 >= args.size()) {
            std::fprintf(stderr, "brantel: %s needs a value\n", qPrintable(a));
            return false;
        }
        if (a == "--data-root") {
            o.dataRoot = args[++i].toStdString();
        } else if (a.startsWith("--data-root=")) {
            o.dataRoot = a.mid(12).toStdString();
        } else if (a == "--quit-after-ms") {
            bool ok = false;
            o.quitAfterMs = args[++i].toInt(&ok);
            if (!ok || o.quitAfterMs < 0) {
                std::fprintf(stderr, "brantel: --quit-after-ms needs a whole number of milliseconds\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "brantel: unknown argument %s\n", qPrintable(a));
            return false;
        }
    }
    return true;
}

// SIGTERM, SIGINT and SIGHUP end the program through its ordinary quit, so
// the unload still writes the placement, the project path and the project
// file. The handler only writes a byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

void installSignalHandlers(QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char b;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &b, 1);
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const auto answered = answerWithoutToolkit(argc, argv)) return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brantel");
    QApplication::setApplicationVersion(BRANTEL_VERSION_TEXT);
    QApplication::setQuitOnLastWindowClosed(true);

    Options options;
    if (!parseOptions(QApplication::arguments(), options)) {
        usage();
        return 2;
    }

    installSignalHandlers(&app);

    // The error trace exists from the first statement; every later step
    // reports through it and goes on.
    brantel::ErrorTrace();
    brantel::QtMessages boxes;
    if (options.quitAfterMs < 0) brantel::SetMessages(&boxes);

    // The readers of the test database and the exchange files, before
    // anything loads a test.
    brantel::TestReaders() = brantel::DefaultTestReaders();

    brantel::AppState& state = brantel::App();
    const std::string folderProblem = brantel::InitialiseProgram(state, options.dataRoot);
    if (!folderProblem.empty()) brantel::WarningBox(folderProblem);

    auto splash = std::make_unique<brantel::frmSplash>();
    splash->show();
    splash->repaint();

    std::unique_ptr<brantel::frmMain> mainWindow;
    int exitCode = 0;

    // The splash stays up a moment so it can be read; a timer, not a pause,
    // so the splash keeps painting.
    QTimer::singleShot(1300, [&] {
        mainWindow = std::make_unique<brantel::frmMain>(state);
        const bool show = mainWindow->MDIForm_Load(brantel::DesktopWiring(), splash.get());
        if (!show) {
            exitCode = 1;
            splash->close();
            QApplication::quit();
            return;
        }
        // Shown before the splash goes, so there is always a window open.
        mainWindow->showMaximisedWindow();
        splash->close();
        if (options.quitAfterMs >= 0)
            QTimer::singleShot(options.quitAfterMs, mainWindow.get(), [&] { mainWindow->close(); });
    });

    const int rc = QApplication::exec();
    brantel::SetMessages(nullptr);
    return exitCode ? exitCode : rc;
}
