/*
 * Reads and writes one character of a string by an item number counted from 1.
 */
#include "saver/setup/ChoiceStrings.h"

bool IsChosen(const QString& choices, int n)
{
    return n >= 1 && n <= choices.size() && choices.at(n - 1) == u'1';
}

QString WithChoice(const QString& choices, int n, bool chosen)
{
    if (n < 1)
        return choices;
    QString result = choices;
    // WithChoice("1", 4, true) first pads to "1000", then sets index 3, giving "1001".
    if (result.size() < n)
        result = result.leftJustified(n, u'0');
    result[n - 1] = chosen ? u'1' : u'0';
    return result;
}
