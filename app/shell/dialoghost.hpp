// What the processing dialogs need of the window that owns them.
//
// The background, peak-search, smoothing and range dialogs switch the
// window's actions while they are open and the range dialog borrows the
// plot's mouse mode.  They reach the window through this interface: a
// dialog casts its parent to DialogHost and does nothing of this kind when
// the parent is not one (a dialog shown on its own, as in the tests).
#pragma once

#include "app/shell/enabledactions.hpp"

class QWidget;

class DialogHost {
public:
    using enum EnabledActions;
    /// Mouse action of the plot that the range dialog asks for.
    enum MouseActionValue { NoZoom = 0 };

    virtual ~DialogHost() = default;
    virtual void saveActionStates() = 0;
    virtual void restoreActionStates() = 0;
    virtual void setEnabledActions(EnabledActions action, bool on) = 0;
    virtual void applyPendingMouseAction() = 0;
    virtual void saveMouseAction() = 0;
    virtual void setMouseAction(int action) = 0;
    virtual void restoreSavedMouseAction() = 0;
};

/// The host behind a dialog's parent, or null.
DialogHost* dialogHost(QWidget* parent);

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
/// Adds the OK, Cancel and Restore Defaults buttons of a processing dialog
/// `d` (a box named "buttonBox") at the end of `layout`.
QDialogButtonBox* addOkCancelDefaultsBox(QDialog* d, QBoxLayout* layout);
/// Makes no button of the box default or auto-default, so that Enter in a
/// field never clicks OK.  The box makes its OK default each time it is
/// shown: call this from the dialog's showEvent as well.
void makeNoButtonDefault(QDialogButtonBox* box);
