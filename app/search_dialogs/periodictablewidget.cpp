/*
 * Builds a clickable periodic table and keeps track of which elements are selected. For each entry
 * of a fixed element table, buildTable derives a category, a colour and a grid cell, creates a
 * button and stores it by symbol. The buttons hold the selected flag; a click reaches
 * onElementClicked, which changes flags and emits the new selection. In multiple selection mode
 * the same loop also collects the period, group and series lists, which buildHeaderButtons then
 * copies into its buttons, so the loop has to finish first. Single selection additionally
 * remembers the current symbol so that the earlier button can be released.
 */
#include "app/search_dialogs/periodictablewidget.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The strings are literals that live as long as the program, so tableOrder can copy entries
// without owning anything.
struct Element {
    int z;
    const char* symbol;
    const char* name;
};

// In order of atomic number.
constexpr std::array<Element, 118> kElements = {{
    {1, "H", "Hydrogen"},       {2, "He", "Helium"},        {3, "Li", "Lithium"},
    {4, "Be", "Beryllium"},     {5, "B", "Boron"},          {6, "C", "Carbon"},
    {7, "N", "Nitrogen"},       {8, "O", "Oxygen"},         {9, "F", "Fluorine"},
    {10, "Ne", "Neon"},         {11, "Na", "Sodium"},       {12, "Mg", "Magnesium"},
    {13, "Al", "Aluminium"},    {14, "Si", "Silicon"},      {15, "P", "Phosphorus"},
    {16, "S", "Sulfur"},        {17, "Cl", "Chlorine"},     {18, "Ar", "Argon"},
    {19, "K", "Potassium"},     {20, "Ca", "Calcium"},      {21, "Sc", "Scandium"},
    {22, "Ti", "Titanium"},     {23, "V", "Vanadium"},      {24, "Cr", "Chromium"},
    {25, "Mn", "Manganese"},    {26, "Fe", "Iron"},         {27, "Co", "Cobalt"},
    {28, "Ni", "Nickel"},       {29, "Cu", "Copper"},       {30, "Zn", "Zinc"},
    {31, "Ga", "Gallium"},      {32, "Ge", "Germanium"},    {33, "As", "Arsenic"},
    {34, "Se", "Selenium"},     {35, "Br", "Bromine"},      {36, "Kr", "Krypton"},
    {37, "Rb", "Rubidium"},     {38, "Sr", "Strontium"},    {39, "Y", "Yttrium"},
    {40, "Zr", "Zirconium"},    {41, "Nb", "Niobium"},      {42, "Mo", "Molybdenum"},
    {43, "Tc", "Technetium"},   {44, "Ru", "Ruthenium"},    {45, "Rh", "Rhodium"},
    {46, "Pd", "Palladium"},    {47, "Ag", "Silver"},       {48, "Cd", "Cadmium"},
    {49, "In", "Indium"},       {50, "Sn", "Tin"},          {51, "Sb", "Antimony"},
    {52, "Te", "Tellurium"},    {53, "I", "Iodine"},        {54, "Xe", "Xenon"},
    {55, "Cs", "Caesium"},      {56, "Ba", "Barium"},       {57, "La", "Lanthanum"},
    {58, "Ce", "Cerium"},       {59, "Pr", "Praseodymium"}, {60, "Nd", "Neodymium"},
    {61, "Pm", "Promethium"},   {62, "Sm", "Samarium"},     {63, "Eu", "Europium"},
    {64, "Gd", "Gadolinium"},   {65, "Tb", "Terbium"},      {66, "Dy", "Dysprosium"},
    {67, "Ho", "Holmium"},      {68, "Er", "Erbium"},       {69, "Tm", "Thulium"},
    {70, "Yb", "Ytterbium"},    {71, "Lu", "Lutetium"},     {72, "Hf", "Hafnium"},
    {73, "Ta", "Tantalum"},     {74, "W", "Tungsten"},      {75, "Re", "Rhenium"},
    {76, "Os", "Osmium"},       {77, "Ir", "Iridium"},      {78, "Pt", "Platinum"},
    {79, "Au", "Gold"},         {80, "Hg", "Mercury"},      {81, "Tl", "Thallium"},
    {82, "Pb", "Lead"},         {83, "Bi", "Bismuth"},      {84, "Po", "Polonium"},
    {85, "At", "Astatine"},     {86, "Rn", "Radon"},        {87, "Fr", "Francium"},
    {88, "Ra", "Radium"},       {89, "Ac", "Actinium"},     {90, "Th", "Thorium"},
    {91, "Pa", "Protactinium"}, {92, "U", "Uranium"},       {93, "Np", "Neptunium"},
    {94, "Pu", "Plutonium"},    {95, "Am", "Americium"},    {96, "Cm", "Curium"},
    {97, "Bk", "Berkelium"},    {98, "Cf", "Californium"},  {99, "Es", "Einsteinium"},
    {100, "Fm", "Fermium"},     {101, "Md", "Mendelevium"}, {102, "No", "Nobelium"},
    {103, "Lr", "Lawrencium"},  {104, "Rf", "Rutherfordium"}, {105, "Db", "Dubnium"},
    {106, "Sg", "Seaborgium"},  {107, "Bh", "Bohrium"},     {108, "Hs", "Hassium"},
    {109, "Mt", "Meitnerium"},  {110, "Ds", "Darmstadtium"}, {111, "Rg", "Roentgenium"},
    {112, "Cn", "Copernicium"}, {113, "Nh", "Nihonium"},    {114, "Fl", "Flerovium"},
    {115, "Mc", "Moscovium"},   {116, "Lv", "Livermorium"}, {117, "Ts", "Tennessine"},
    {118, "Og", "Oganesson"},
}};

// Zero-based and without the header strip; buildTable adds 1 to both numbers in multiple selection
// mode. position never returns row 7, which buildTable uses for a spacer.
struct Cell {
    int row, column;
};

// Grid position of the 18-column layout; lanthanides on row 8, actinides on
// row 9, both from column 2.
Cell position(int z) {
    // Hydrogen and helium sit at the two ends of row 0, with sixteen empty columns between them,
    // so they are placed by hand.
    if (z == 1) return {0, 0};
    if (z == 2) return {0, 17};
    if (z <= 18) {
        const int row = z <= 10 ? 1 : 2;
        // The first two elements of these periods go left and the other six skip ten columns.
        // Magnesium, 12, has k = 1 and stays in column 1; aluminium, 13, has k = 2 and goes to
        // column 12.
        const int k = z - (z <= 10 ? 3 : 11);  // 0..7 within the period
        return {row, k < 2 ? k : k + 10};
    }
    if (z <= 36) return {3, z - 19};
    if (z <= 54) return {4, z - 37};
    if (z <= 56) return {5, z - 55};
    // Lanthanum goes to {8, 2} and lutetium to {8, 16}. Row 5 therefore jumps from barium in
    // column 1 to hafnium in column 3, which leaves column 2 free for the legend label.
    if (z <= 71) return {8, z - 57 + 2};
    if (z <= 86) return {5, z - 72 + 3};
    if (z <= 88) return {6, z - 87};
    if (z <= 103) return {9, z - 89 + 2};
    return {6, z - 104 + 3};
}

// The symbol sets are tested first and the number ranges only catch what they leave over. The
// result is a key for categoryColor. Elements 109 to 111 and 113 to 118 match nothing and become
// "unknown", which has no colour of its own there and gets the grey default.
QString category(int z, const QString& symbol) {
    static const QSet<QString> alkali{"Li", "Na", "K", "Rb", "Cs", "Fr"};
    static const QSet<QString> earth{"Be", "Mg", "Ca", "Sr", "Ba", "Ra"};
    static const QSet<QString> post{"Al", "Ga", "In", "Sn", "Tl", "Pb", "Bi"};
    static const QSet<QString> metalloid{"B", "Si", "Ge", "As", "Sb", "Te", "Po"};
    static const QSet<QString> nonmetal{"H", "C", "N", "O", "P", "S", "Se"};
    static const QSet<QString> halogen{"F", "Cl", "Br", "I", "At"};
    static const QSet<QString> noble{"He", "Ne", "Ar", "Kr", "Xe", "Rn"};
    if (alkali.contains(symbol)) return "alkali_metal";
    if (earth.contains(symbol)) return "alkaline_earth";
    if (post.contains(symbol)) return "post_transition";
    if (metalloid.contains(symbol)) return "metalloid";
    if (nonmetal.contains(symbol)) return "nonmetal";
    if (halogen.contains(symbol)) return "halogen";
    if (noble.contains(symbol)) return "noble_gas";
    if (z >= 57 && z <= 71) return "lanthanide";
    if (z >= 89 && z <= 103) return "actinide";
    if ((z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 72 && z <= 80) || (z >= 104 && z <= 108) ||
        z == 112)
        return "transition_metal";
    return "unknown";
}

// Table order: H to Ba, Hf to Og, La to Lu, Ac to Lr.
std::vector<Element> tableOrder() {
    // The three passes cover 1 to 118 once each without overlap. The order shows in the lists
    // built from it: period 6 reads Cs, Ba, Hf to Rn, then La to Lu.
    std::vector<Element> out;
    for (const Element& e : kElements)
        if (e.z <= 56 || (e.z >= 72 && e.z <= 88) || e.z >= 104) out.push_back(e);
    for (const Element& e : kElements)
        if (e.z >= 57 && e.z <= 71) out.push_back(e);
    for (const Element& e : kElements)
        if (e.z >= 89 && e.z <= 103) out.push_back(e);
    return out;
}

const QColor kHeaderColor(160, 200, 232);

}  // namespace

// -------------------------------------------------------- ELEMENT BUTTON

ElementButton::ElementButton(int atomicNumber, const QString& symbol, const QString& name, const QColor& color,
                             QWidget* parent)
    : QPushButton(parent), atomicNumber_(atomicNumber), symbol_(symbol), color_(color) {
    // The fixed size matters to paintEvent, whose text rectangles and font sizes are plain pixel
    // and point numbers that don't scale.
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("%1 \u2014 %2").arg(symbol, name));
    connect(this, &QPushButton::clicked, this, [this] { emit elementClicked(symbol_, atomicNumber_); });
}

// The flag is separate from Qt's own checked state and changing it emits nothing. Callers change
// as many buttons as they need and then emit selectionChanged once.
void ElementButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

// Draws the whole button without calling the base class, so the platform style, including its
// hover and pressed looks, does not appear. What the user sees depends on color_ and selected_
// alone.
void ElementButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, selected_ ? color_.darker(160) : color_);
    // With a thin pen drawRect covers one pixel more than the rectangle's width and height.
    // Without the -1 the right and bottom edges would fall outside the widget and be clipped.
    const QRect frame = r.adjusted(0, 0, -1, -1);
    if (selected_)
        p.setPen(QPen(QColor(20, 20, 180), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    else
        p.setPen(QPen(QColor(80, 80, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawRect(frame);

    p.setPen(Qt::black);
    QFont small = font();
    small.setPointSize(6);
    p.setFont(small);
    p.drawText(QRect(2, 1, width() - 4, 12), Qt::AlignLeft | Qt::AlignTop, QString::number(atomicNumber_));
    QFont big = font();
    big.setPointSize(11);
    big.setWeight(QFont::Bold);
    p.setFont(big);
    // The symbol is centred in the 40 x 30 area that starts at y = 10, which leaves the strip
    // above it mostly to the atomic number.
    p.drawText(QRect(0, 10, width(), height() - 10), Qt::AlignCenter, symbol_);
}

// ------------------------------------------------------- PERIODIC TABLE

PeriodicTableWidget::PeriodicTableWidget(int mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    buildTable();
}

// Names without an entry, such as "unknown", get light grey instead of an invalid colour.
QColor PeriodicTableWidget::categoryColor(const QString& category) {
    static const QMap<QString, QColor> colors{
        {"alkali_metal", QColor(255, 102, 102)},   {"alkaline_earth", QColor(255, 222, 173)},
        {"transition_metal", QColor(255, 192, 160)}, {"post_transition", QColor(192, 192, 192)},
        {"metalloid", QColor(204, 204, 102)},      {"nonmetal", QColor(128, 255, 128)},
        {"halogen", QColor(128, 255, 255)},        {"noble_gas", QColor(192, 191, 255)},
        {"lanthanide", QColor(255, 191, 255)},     {"actinide", QColor(255, 153, 171)},
    };
    return colors.value(category, QColor(224, 224, 224));
}

// The label is returned without a parent, so the caller must give it one or delete it. buildTable
// sets itself as the parent.
QLabel* PeriodicTableWidget::makeLegendLabel(const QString& text, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080; font-size: 7px;")
                             .arg(color.name(QColor::HexRgb)));
    return label;
}

// Hover and pressed shades are derived from the base colour, so a caller picks just one. As with
// the legend label, the caller has to supply a parent.
QPushButton* PeriodicTableWidget::makeHeaderButton(const QString& text, const QColor& color) {
    auto* button = new QPushButton(text);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid #505050; font-size: 8px; "
                       "font-weight: bold; }QPushButton:hover { background-color: %2; }QPushButton:pressed { "
                       "background-color: %3; }")
            .arg(color.name(QColor::HexRgb), color.darker(115).name(QColor::HexRgb),
                 color.darker(130).name(QColor::HexRgb)));
    return button;
}

void PeriodicTableWidget::buildTable() {
    // In multiple selection mode s = 1 shifts everything by one row and one column to keep row 0
    // and column 0 for the header buttons. Iron has position {3, 7}, so it goes to grid cell {4,
    // 8} and is listed under period 4 and group 8.
    const int s = isMultipleSelection() ? 1 : 0;
    auto* grid = new QGridLayout(this);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);

    for (const Element& e : tableOrder()) {
        const QString symbol = QString::fromLatin1(e.symbol);
        const QString cat = category(e.z, symbol);
        auto* b = new ElementButton(e.z, symbol, QString::fromLatin1(e.name), categoryColor(cat), this);
        connect(b, &ElementButton::elementClicked, this, &PeriodicTableWidget::onElementClicked);
        buttons_.insert(symbol, b);
        const Cell c = position(e.z);
        grid->addWidget(b, c.row + s, c.column + s);
        if (!s) continue;
        // The two detached rows belong to the periods they were taken out of: row 8 to period 6
        // and row 9 to period 7.
        const int period = c.row <= 6 ? c.row + 1 : (c.row == 8 ? 6 : 7);
        periods_[period].append(symbol);
        // Columns mean groups only in the main block. Cerium stands in column 3 of row 8 and would
        // otherwise be listed in group 4.
        if (c.row <= 6) groups_[c.column + 1].append(symbol);
        if (cat == "lanthanide") lanthanides_.append(symbol);
        if (cat == "actinide") actinides_.append(symbol);
    }

    // Fills the gap between barium and hafnium and points to the detached row; the next label does
    // the same between radium and rutherfordium.
    QLabel* la = makeLegendLabel("57-71\n*", categoryColor("lanthanide"));
    la->setParent(this);
    grid->addWidget(la, 5 + s, 2 + s);
    QLabel* ac = makeLegendLabel("89-103\n**", categoryColor("actinide"));
    ac->setParent(this);
    grid->addWidget(ac, 6 + s, 2 + s);

    auto* gap = new QWidget(this);
    gap->setFixedHeight(8);
    grid->addWidget(gap, 7 + s, 0, 1, 18 + s);

    // Comes last because the header buttons take copies of the lists filled in the loop above.
    if (s) buildHeaderButtons();
}

void PeriodicTableWidget::buildHeaderButtons() {
    auto* grid = static_cast<QGridLayout*>(layout());
    const auto add = [&](QPushButton* b, int row, int column, const QString& tip, const QStringList& set) {
        b->setParent(this);
        b->setToolTip(tip);
        grid->addWidget(b, row, column);
        // The list is captured by value, so a later change to periods_ or groups_ would not reach
        // a button that already exists.
        connect(b, &QPushButton::clicked, this, [this, set] { selectElements(set); });
        headerButtons_.append(b);
        // An explicitly hidden child stays hidden when its parent is shown, which agrees with
        // headerButtonsVisible_ starting as false. setHeaderButtonsVisible brings them up.
        b->hide();
    };
    // Period p belongs in grid row p, since its elements have row p - 1 and are shifted by one.
    for (int p = 1; p <= 7; ++p)
        add(makeHeaderButton(QStringLiteral("P%1").arg(p), kHeaderColor), p, 0,
            QStringLiteral("Seleziona tutti gli elementi del periodo %1").arg(p), periods_.value(p));
    for (int g = 1; g <= 18; ++g)
        add(makeHeaderButton(QString::number(g), kHeaderColor), 0, g,
            QStringLiteral("Seleziona tutti gli elementi del gruppo %1").arg(g), groups_.value(g));
    // Grid cell {9, 2} is free: with the shift, lanthanum starts at column 3. The actinide button
    // uses the cell below it.
    add(makeHeaderButton("La\n*", categoryColor("lanthanide").darker(110)), 9, 2,
        QStringLiteral("Seleziona tutti i lantanidi (57-71)"), lanthanides_);
    add(makeHeaderButton("Ac\n**", categoryColor("actinide").darker(110)), 10, 2,
        QStringLiteral("Seleziona tutti gli attinidi (89-103)"), actinides_);
}

void PeriodicTableWidget::onElementClicked(const QString& symbol, int atomicNumber) {
    ElementButton* b = buttons_.value(symbol);
    if (!b) return;
    if (isMultipleSelection()) {
        b->setSelected(!b->isSelected());
        emit selectionChanged(selectedSymbols());
        return;
    }
    // In single mode a second click on the current element releases it. Listeners get an empty
    // selectionChanged and no elementSelected.
    if (symbol == current_) {
        b->setSelected(false);
        current_.clear();
        emit selectionChanged({});
        return;
    }
    // With nothing selected current_ is empty, no button is found and there is nothing to release.
    if (ElementButton* previous = buttons_.value(current_)) previous->setSelected(false);
    b->setSelected(true);
    current_ = symbol;
    emit elementSelected(symbol, atomicNumber);
    emit selectionChanged({symbol});
}

void PeriodicTableWidget::selectElements(const QStringList& symbols) {
    bool allSelected = true;
    for (const QString& s : symbols) {
        ElementButton* b = buttons_.value(s);
        // A symbol without a button counts as not selected, so a list containing one always
        // selects and never unselects.
        if (!b || !b->isSelected()) {
            allSelected = false;
            break;
        }
    }
    for (const QString& s : symbols)
        if (ElementButton* b = buttons_.value(s)) b->setSelected(!allSelected);
    // One signal covers the whole set, so a listener sees a period or group arrive as a single
    // change.
    emit selectionChanged(selectedSymbols());
}

// Emits even when nothing was selected, so a listener must cope with an empty list that changes
// nothing.
void PeriodicTableWidget::clearSelection() {
    for (ElementButton* b : std::as_const(buttons_)) b->setSelected(false);
    current_.clear();
    emit selectionChanged({});
}

void PeriodicTableWidget::setHeaderButtonsVisible(bool visible) {
    // Single selection builds no header buttons, so the call is ignored there and the flag stays
    // false.
    if (!isMultipleSelection() || visible == headerButtonsVisible_) return;
    headerButtonsVisible_ = visible;
    for (QPushButton* b : std::as_const(headerButtons_)) b->setVisible(visible);
}

QStringList PeriodicTableWidget::selectedSymbols() const {
    QStringList out;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        if (it.value()->isSelected()) out << it.key();
    std::sort(out.begin(), out.end());
    return out;
}
