// The sample corpus, when present, has the folders the corpus tests read.
#include <gtest/gtest.h>

#include "testsupport/corpus.h"

TEST(Corpus, HasOfdAndJbig2Folders) {
  OFD_REQUIRE_CORPUS();
  EXPECT_FALSE(testsupport::corpus_files("ofd", ".ofd").empty());
  EXPECT_FALSE(testsupport::corpus_files("jbig2", ".jb2").empty());
}
