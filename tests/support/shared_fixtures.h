// Documents and samples taken from other public projects (Word and Excel files, Windows shortcuts)
// are not kept in this repository: they live in a folder beside the checkout, ../shared/fixtures
// (office/, office-2/, lnk/), or wherever QUIZHOST_SHARED_FIXTURES names. A test that reads one skips
// when its folder is absent, so a clone alone still passes; a file missing from a present folder
// fails the test that opens it.
#pragma once

#include <string>

// The shared fixtures folder: $QUIZHOST_SHARED_FIXTURES when set, else ../shared/fixtures beside the
// source tree.
std::string SharedFixturesDir();

// Path of `relative` ("office/SampleDoc.docx", "lnk/") below the shared fixtures folder.
std::string SharedFixture(const std::string& relative);

// Why a test needing the shared folder `folder` ("office", "office-2", "lnk") cannot run here;
// empty when the folder is present.
std::string MissingSharedFixtures(const std::string& folder);

// Skips the calling test, naming the missing folder, when `folder` is absent.
#define SKIP_WITHOUT_SHARED_FIXTURES(folder)                       \
  do {                                                             \
    std::string missing_shared_folder = MissingSharedFixtures(folder); \
    if (!missing_shared_folder.empty()) GTEST_SKIP() << missing_shared_folder; \
  } while (0)
