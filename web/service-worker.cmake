# Writes the site's service worker (site/sw.js.in) with the files it caches
# and the version of the build: the first 16 hex digits of a SHA-256 over
# each file's name and SHA-256, so that any change to any file is a new
# version.
#   cmake -DSITE=DIR -DFILES=a,b,... -DTEMPLATE=sw.js.in -P service-worker.cmake
string(REPLACE "," ";" files "${FILES}")
set(sums "")
set(FX_SITE_FILES "")
foreach(file ${files})
  if(file STREQUAL "./")
    set(path ${SITE}/index.html)
  else()
    set(path ${SITE}/${file})
  endif()
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "the site has no ${file}")
  endif()
  file(SHA256 ${path} sum)
  string(APPEND sums "${file} ${sum}\n")
  string(APPEND FX_SITE_FILES "  '${file}',\n")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 FX_SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
