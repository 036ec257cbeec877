// Text objects of a converted page that follow one another with the same
// font, size and graphic properties joined into one, whose text codes keep
// their places: each PDF text-showing operator gives a text object of its
// own, and a page of running text would otherwise repeat the same object
// frame, fill colour and attributes on every line.
//
// Joined are neighbours in one object list (not across blocks or other
// objects, which keeps the drawing order) that both have a Boundary and
// neither a CTM nor clips (those are in the Boundary's space, which
// joining moves), and that agree in everything else but their ID, their
// Boundary and their text codes. The joined object has the first one's ID
// and the union of the Boundaries; each text code's X and Y move by its old
// Boundary's offset in the new one.
#pragma once

#include "core/model/page.h"

namespace ofd::pdf2ofd {

void join_text_runs(OfdPage& page);

}  // namespace ofd::pdf2ofd
