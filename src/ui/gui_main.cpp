#include "ui/gui_main.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/application.h"
#include "app/startup.h"
#include "platform/capture_backend.h"
#include "platform/native_window.h"
#include "ui/recorder_app.h"
#include "ui/theme.h"
#include "utils/background_work.h"
#include "utils/diagnostics.h"
#include "utils/errors.h"

namespace ombrix::ui {

int finish_window_program(int status) {
    if (BackgroundWork::running() == 0) return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

int run_window_program(int argc, char** argv) {
    if (!windows_can_be_shown()) {
        std::cerr << "Erro: nenhuma tela disponível para abrir a janela (DISPLAY não definido ou inacessível). "
                     "Use \"ombrix-recorder help\" para os comandos de linha de comando.\n";
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix RPA Desktop Recorder"));
    QApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION));
    set_diagnostic_sink(write_stderr_line);
    // Qt's own dialogs and context menus ("Abrir", "Cancelar", "Nome do
    // arquivo") speak the program's language whatever the system's is.
    // The texts come from Qt's own folder on Linux, and from the folder
    // "translations" beside the executable in the Windows package.
    QTranslator qt_texts;
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const auto load_from = [&](const QString& folder) {
        return qt_texts.load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    };
    if (load_from(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        load_from(QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QApplication::installTranslator(&qt_texts);
    else
        diagnostic_line("[UI] Qt's Portuguese texts were not found; its dialogs speak English");
    apply_theme(app);
    try {
        start_up();
    } catch (const UserError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Ready before the first generation: the checker's interpreter starts
    // in the background.
    application.start_script_checker();
    RecorderApp window(AppServices{application.config, application.platform_client, application.oauth_client,
                                   [] { return application.generator_options(); },
                                   [] { return make_capture_backend(); },
                                   [] { return application.recording_options(); }});
    window.show();
    return finish_window_program(QApplication::exec());
}

}  // namespace ombrix::ui
