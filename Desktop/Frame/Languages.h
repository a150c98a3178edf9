#pragma once

#include <QString>

// The codes of the two interface languages.
class Languages
{
public:
    Languages() {}

    static QString English;
    static QString Russian;
};
