#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class QApplication;
class QIcon;
class QRect;
class QSettings;
class QWidget;

namespace taktstube {
class MainWindow;
class SongRepository;
} // namespace taktstube

namespace taktstube::app {

inline const QString APPLICATION_DISPLAY_NAME = QStringLiteral("Taktstube");
inline const QString APPLICATION_SUBTITLE =
    QStringLiteral("Übebegleiter für die Steirische Harmonika");
inline const QString APPLICATION_ICON_FILE = QStringLiteral("taktstube.ico");
inline const QString APPEARANCE_SETTING = QStringLiteral("appearance/palette");
inline const QString BPM_STEP_SETTING = QStringLiteral("practice/bpm_step");
inline const QString STALE_AFTER_SETTING = QStringLiteral("practice/stale_after_days");
inline const QString OPEN_CATEGORY_SETTING = QStringLiteral("library/category");
inline const QString DEFAULT_SOUND_SETTING = QStringLiteral("metronome/default_sound");
inline constexpr int MAX_STALE_AFTER_DAYS = 365;
inline const QString DATABASE_FILE_NAME = QStringLiteral("taktstube.db");

// ---------------------------------------------------------------------------------------------
// Command line

struct Options {
    std::optional<QString> database;
    bool smoke_test = false;
};

// The program ends before Qt starts: help (status 0, text for stdout) or a usage error
// (status 2, text for stderr).
struct CommandLineExit {
    int status = 0;
    QString text;
};

// `arguments` includes the program name, as argv does.
std::variant<Options, CommandLineExit> parse_arguments(const QStringList& arguments);

// ---------------------------------------------------------------------------------------------
// Start-up

QString default_database_path();
void configure_application(QApplication& application);
bool speak_german(QApplication& application);
void apply_theme_to_application();
QIcon application_icon();

// The store and the main window built on it, ready to be shown.
struct Started {
    Started();
    Started(Started&&) noexcept;
    Started& operator=(Started&&) noexcept;
    ~Started();

    std::unique_ptr<SongRepository> repository;
    std::unique_ptr<MainWindow> window;
};

// Opens the store on `path` and builds the main window on it, whose first reads belong to the
// start. When the file cannot be used (not a database, locked, written by a newer version)
// gives back the German message instead; the file is left as it was.
std::variant<Started, QString> start(const QString& path);
// Tells why the program cannot start: on the error stream and, unless `quietly`, in a box.
void report_start_failure(const QString& message, bool quietly);

// The whole program: parse, configure, open the store, show the main window, run.
int main(int argc, char** argv);

// ---------------------------------------------------------------------------------------------
// Stored settings, validated on every read

QString stored_appearance(const QSettings& settings);
int stored_stale_after(const QSettings& settings);
std::optional<QString> stored_category(const QSettings& settings);
int stored_bpm_step(const QSettings& settings);

// ---------------------------------------------------------------------------------------------
// Shared window helpers

void fit_on_screen(QWidget* window, QWidget* parent = nullptr);
// The rectangle `fit_on_screen` gives a window whose frame is `frame`, on a screen whose free
// area is `available` (absent without a screen), centred on `parent` when given.
QRect fitted_geometry(const QRect& frame, const std::optional<QRect>& available,
                      const std::optional<QRect>& parent);
QString _documents_directory();

} // namespace taktstube::app
