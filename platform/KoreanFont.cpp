/*
 * Checks the toolkit's font list for a family that covers Korean, and prints one line of advice to
 * the given stream when none is found.
 */
#include "KoreanFont.h"

#include <QFontDatabase>
#include <QStringList>

bool SayWhenNoKoreanFont(std::FILE* err)
{
    if (!QFontDatabase::families(QFontDatabase::Korean).isEmpty())
        return true;
    std::fprintf(err, "gavelstrand: no font with Korean letters is installed; the program's "
                      "texts show as empty boxes (install one, e.g. the package fonts-nanum)\n");
    return false;
}
