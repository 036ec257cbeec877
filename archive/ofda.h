// The OFD/A check and repair: the entry points the application calls.
//
//   check_ofda        the compliance report of an opened package
//   convert_to_ofda   a compliant, unsigned package made OFD/A
//   repair_ofda       any admissible package repaired, with its actions,
//                     warnings and the reports before and after
//   index_font_resolver  the FontResolver over the system font index
//   font_lookup_names    the names a font resource is looked up under
//   find_structure_faults  the structural faults of a package (also part
//                        of check_ofda's refs-integrity)
#pragma once

#include "archive/check/check_ofda.h"
#include "archive/check/compliance_report.h"
#include "archive/check/structure_check.h"
#include "archive/repair/convert_to_ofda.h"
#include "archive/repair/font_resolver.h"
#include "archive/repair/font_step.h"
#include "archive/repair/repair_driver.h"
#include "archive/repair/repair_records.h"
