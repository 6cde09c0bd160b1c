#pragma once

#include <QDialog>

// "Gavelstrand 정보": the program's name, version and a line about what it does.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
};
