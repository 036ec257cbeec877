// The special members of the package records, compiled once here rather
// than in every file that holds a package.
#include "core/model/ofd_package.h"

namespace ofd {

OfdDocument::OfdDocument() = default;
OfdDocument::OfdDocument(const OfdDocument&) = default;
OfdDocument::OfdDocument(OfdDocument&&) noexcept = default;
OfdDocument& OfdDocument::operator=(const OfdDocument&) = default;
OfdDocument& OfdDocument::operator=(OfdDocument&&) noexcept = default;
OfdDocument::~OfdDocument() = default;

bool operator==(const OfdDocument&, const OfdDocument&) = default;

OfdPackage::OfdPackage() = default;
OfdPackage::OfdPackage(const OfdPackage&) = default;
OfdPackage::OfdPackage(OfdPackage&&) noexcept = default;
OfdPackage& OfdPackage::operator=(const OfdPackage&) = default;
OfdPackage& OfdPackage::operator=(OfdPackage&&) noexcept = default;
OfdPackage::~OfdPackage() = default;

}  // namespace ofd
