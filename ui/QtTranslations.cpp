/*
 * Installs Qt's Korean translations for its standard widgets on the application. It reports on
 * stderr, and returns false, when the translations are missing.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

bool LoadQtKoreanTranslations(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the widgets' texts; "qt_ko" would bring in every module.
    auto* translator = new QTranslator(&app);
    // Looks for a file named from "qtbase", "_" and the ko_KR locale inside Qt's translations
    // folder.
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        std::fprintf(stderr,
                     "gavelstrand: Qt's Korean translations are not in %s (package "
                     "qt6-translations-l10n): file dialogs show English\n",
                     qPrintable(folder));
        delete translator;
        return false;
    }
    // The result reports whether Qt accepted the translator as well as whether it loaded.
    return QCoreApplication::installTranslator(translator);
}
