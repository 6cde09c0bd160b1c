#pragma once

#include "MeterCommand.h"

#include <QObject>

#include <memory>

class CMeterModel;
class QAction;
class QMenu;

// The popup menu shared by the tray icon and the strip. Built once from the
// menu table; its marks (show/hide text, checked speed, grayed run commands)
// are set again from the meter model each time it is about to show, so the
// same menu serves a right click on the strip, the classic tray and the
// StatusNotifierItem hosts that read it over D-Bus.
class CTrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit CTrayMenu(const CMeterModel& model);
    ~CTrayMenu() override;

    QMenu* Menu() const { return m_menu.get(); }

    // Puts every item back to the table's text and flags, then applies the
    // model's marks.
    void MarkFromModel();

    // The action that sends a command (searching the speed submenu too).
    QAction* ActionFor(MeterCommand command) const;

signals:
    // The user chose an item; the menu has already closed.
    void commandChosen(MeterCommand command);

private:
    const CMeterModel& m_model;
    std::unique_ptr<QMenu> m_menu;
};
