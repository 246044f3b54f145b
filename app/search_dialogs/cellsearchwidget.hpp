// The unit-cell box of the search restraints dialog: six cell parameters and the
// absolute tolerances for lengths (Å) and angles (degrees).
#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

// Each pointer starts out null, so none may be dereferenced before it has been assigned.
class Ui_CellSearchWidget {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLineEdit* lineEditA = nullptr;
    QLineEdit* lineEditB = nullptr;
    QLineEdit* lineEditC = nullptr;
    QLineEdit* lineEditAl = nullptr;
    QLineEdit* lineEditBe = nullptr;
    QLineEdit* lineEditGa = nullptr;
    QDoubleSpinBox* doubleSpinLenTol = nullptr;
    QDoubleSpinBox* doubleSpinAngTol = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

private:
    // Writing class QLabel here declares the type on the spot, so no forward declaration is needed
    // above. The eight slots equal the number of input fields: six line edits and two spin boxes.
    class QLabel* labels_[8] = {};
};

class CellSearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit CellSearchWidget(QWidget* parent = nullptr);
    ~CellSearchWidget() override;

    // The getters hand out the live widgets, not their values; RestraintsDialog::cellParameters
    // reads texts and tolerances through them. They dereference ui unchecked, so it must be set
    // first.
    QLineEdit* lineEditA() const { return ui->lineEditA; }
    QLineEdit* lineEditB() const { return ui->lineEditB; }
    QLineEdit* lineEditC() const { return ui->lineEditC; }
    QLineEdit* lineEditAl() const { return ui->lineEditAl; }
    QLineEdit* lineEditBe() const { return ui->lineEditBe; }
    QLineEdit* lineEditGa() const { return ui->lineEditGa; }
    QDoubleSpinBox* doubleSpinLenTol() const { return ui->doubleSpinLenTol; }
    QDoubleSpinBox* doubleSpinAngTol() const { return ui->doubleSpinAngTol; }

private:
    Ui_CellSearchWidget* ui;
};
