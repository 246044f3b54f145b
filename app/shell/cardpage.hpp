// The card page of the "Card" dock: one reference card in full as HTML.
#pragma once

#include "app/search/searchsteps.hpp"

#include <QString>

/// Address of a card's entry page on the public Crystallography Open
/// Database site.
QString codEntryAddress(const QString& id);

/// The page of the card: identity, cell and densities, reference, the COD
/// entry link for a database of content type "COD", and the line list with
/// 2θ for wavelength λ (Å).  colour is "#rrggbb".  Every text from the
/// database is escaped.
QString cardInfoHtml(const CardDetails& card, const QString& colour, double wavelength,
                     const QString& contentType);
