// A page of text for the fax benchmarks: A4 at 300 dpi (2480 x 3508 pixels), margins of an
// inch, about 60 lines of 12-point type in words of stroke-built letters, paragraphs with
// ragged right edges. Always the same page.
#ifndef BENCH_TEXT_PAGE_H
#define BENCH_TEXT_PAGE_H

#include "fax_test_support.h"

const Bilevel& textPage();

#endif
