// The version of Kestrova this setup installs, named once: the log's start
// line, the registered DisplayVersion and the exe's version resource all take
// it from here. Plain macros: the resource compiler reads this file too.
#pragma once

// Major, minor, build and patch, as the version resource takes them.
#define KESTROVA_VERSION_NUMBERS 126, 0, 6478, 256

#define KESTROVA_DOTTED(major, minor, build, patch) #major "." #minor "." #build "." #patch
#define KESTROVA_DOTTED_OF(numbers) KESTROVA_DOTTED(numbers)
// "126.0.6478.256"
#define KESTROVA_VERSION KESTROVA_DOTTED_OF(KESTROVA_VERSION_NUMBERS)
// "126.0.6478.256 R5": the version with its release, as registered and logged.
#define KESTROVA_DISPLAY_VERSION KESTROVA_VERSION " R5"
