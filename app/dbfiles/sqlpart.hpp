// A piece of SQL with its bound values, as the search builds its statements
// and the connection layer runs them.
#pragma once

#include <QString>
#include <QVariantList>

/// SQL text whose user-supplied values are "?" placeholders, with the values
/// in placeholder order.  Whoever embeds parts in a larger statement binds
/// their values in the order the placeholders appear in the final text.
struct SqlPart {
    QString text;
    QVariantList values;

    bool isEmpty() const { return text.isEmpty(); }
    /// this + separator + other, values concatenated.
    SqlPart joined(const QString& separator, const SqlPart& other) const {
        if (isEmpty()) return other;
        if (other.isEmpty()) return *this;
        return {text + separator + other.text, values + other.values};
    }
};

