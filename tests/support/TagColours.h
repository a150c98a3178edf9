#pragma once

// The quick-response store's 16 colour slots as the design fixes them (background, border),
// for the tests that read the colours back from the store and from its widgets.
namespace TagColours {

inline const char* const backgrounds[16] = {
    "rgb(183,255,246)", "rgb(227,255,177)", "rgb(255,254,186)", "rgb(251,223,223)",
    "rgb(255,236,195)", "rgb(253,220,250)", "rgb(229,213,255)", "rgb(215,232,255)",
    "rgb(227,245,252)", "rgb(202,253,231)", "rgb(245,245,245)", "rgb(178,231,253)",
    "rgb(200,220,220)", "rgb(220,220,200)", "rgb(220,200,180)", "rgb(190,210,190)"};
inline const char* const borders[16] = {
    "rgb(165,245,235)", "rgb(216,247,161)", "rgb(248,247,162)", "rgb(250,210,210)",
    "rgb(248,227,181)", "rgb(251,205,247)", "rgb(218,198,250)", "rgb(203,223,251)",
    "rgb(213,240,251)", "rgb(191,247,223)", "rgb(232,232,232)", "rgb(159,221,247)",
    "rgb(180,200,200)", "rgb(200,200,180)", "rgb(200,180,160)", "rgb(170,190,170)"};

} // namespace TagColours
