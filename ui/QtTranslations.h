#pragma once

class QCoreApplication;

// Qt's own Korean translations (the file dialog's buttons, labels and
// messages, the standard buttons' texts), loaded from the system's Qt
// translations folder and installed on the application. When they are
// missing the dialogs stay in English: false, and a line on stderr naming
// the package that brings them.
bool LoadQtKoreanTranslations(QCoreApplication& app);
