// Reading numbers from the settings store with a check: a value that is not
// a number, or lies outside what the program can use, is replaced by the
// key's default, with one warning line naming the key (once per key and
// value in a run, however often the value is read).
#pragma once

#include <QSettings>
#include <QString>

/// The stored double of `key` when it is a finite number in [minimum, maximum].
double checkedSetting(const QSettings& settings, const QString& key, double fallback, double minimum,
                      double maximum);
/// The stored whole number of `key` when it lies in [minimum, maximum].
int checkedIntSetting(const QSettings& settings, const QString& key, int fallback, int minimum, int maximum);
/// The stored switch of `key`: a bool, or the texts "true" and "false" (any
/// case, as the settings file writes them) or "1" and "0".
bool checkedBoolSetting(const QSettings& settings, const QString& key, bool fallback);
