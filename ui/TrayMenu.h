#pragma once

#include <QObject>

#include <memory>

class CMeterRecord;
class QAction;
class QMenu;

// The popup menu shared by the tray icon and the strip. Built once from the
// menu table; its marks (show/hide text, checked speed, grayed run commands)
// are set again from the meter record each time it is about to show, so the
// same menu serves a right click on the strip, the classic tray and the
// StatusNotifierItem hosts that read it over D-Bus.
class CTrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit CTrayMenu(const CMeterRecord& record);
    ~CTrayMenu() override;

    QMenu* Menu() const { return m_menu.get(); }

    // Puts every item back to the table's text and flags, then applies the
    // record's marks.
    void MarkFromRecord();

    // The action that sends a command (searching the speed submenu too).
    QAction* ActionFor(int commandId) const;

signals:
    // The user chose an item; the menu has already closed.
    void commandChosen(int commandId);

private:
    const CMeterRecord& m_record;
    std::unique_ptr<QMenu> m_menu;
};
