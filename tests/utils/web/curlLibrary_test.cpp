/*
 * Checks the run-time loading of libcurl: the shared library object has its function pointers
 * filled in on first use, and a load that fails reports it through an error text with null
 * pointers.
 */
#include <gtest/gtest.h>

#include "utils/web/curlLibrary.h"

namespace {

TEST(CurlLibrary, theProgramsLibraryIsLoadedWithEveryFunctionOnFirstUse) {
  const http::curl::Library& library = http::curl::library();
  ASSERT_TRUE(library.error.isEmpty()) << library.error.toStdString();
  const http::curl::Api& api = library.api;
  for (const void* function :
       {(const void*)api.easy_init, (const void*)api.easy_setopt, (const void*)api.easy_getinfo,
        (const void*)api.easy_cleanup, (const void*)api.easy_strerror, (const void*)api.multi_init,
        (const void*)api.multi_add_handle, (const void*)api.multi_remove_handle,
        (const void*)api.multi_perform, (const void*)api.multi_poll,
        (const void*)api.multi_info_read, (const void*)api.multi_cleanup,
        (const void*)api.multi_strerror, (const void*)api.share_init, (const void*)api.share_setopt,
        (const void*)api.share_cleanup, (const void*)api.slist_append,
        (const void*)api.slist_free_all})
    EXPECT_NE(function, nullptr);
  // A second call must return the same object, not an equal copy, so that references and function
  // pointers taken earlier stay usable.
  EXPECT_EQ(&http::curl::library(), &library);
}

TEST(CurlLibrary, aLibraryThatCantBeLoadedIsSaidSoAndLeavesNoFunction) {
  // The name matches no installed library, which forces the failure path. The result is a local
  // value, separate from the shared object above.
  const http::curl::Library missing = http::curl::load(QStringLiteral("libcurl-not-installed"), 4);
  EXPECT_TRUE(missing.error.startsWith(QStringLiteral("libcurl could not be loaded: ")))
      << missing.error.toStdString();
  EXPECT_EQ(missing.api.easy_init, nullptr);
}

}  // namespace
