# Refuses gallery settings with which the viewer would talk in the clear, or would not know the
# gallery's own links. Both stand in C++ string literals, and hosts are compared in lower case.

block()
    set(name "[a-z0-9-]+(\\.[a-z0-9-]+)*")
    if(NOT MERIDEL_GALLERY_DOMAIN MATCHES "^${name}$")
        message(FATAL_ERROR "MERIDEL_GALLERY_DOMAIN must be a domain name in lower case, "
                            "not \"${MERIDEL_GALLERY_DOMAIN}\"")
    endif()
    if(NOT MERIDEL_GALLERY_ORIGIN MATCHES "^https://(${name})(:[0-9]+)?$")
        message(FATAL_ERROR "MERIDEL_GALLERY_ORIGIN must be https://HOST or https://HOST:PORT, "
                            "in lower case, not \"${MERIDEL_GALLERY_ORIGIN}\"")
    endif()
    set(host ${CMAKE_MATCH_1})
    string(REPLACE "." "\\." domain ${MERIDEL_GALLERY_DOMAIN})
    if(NOT host MATCHES "(^|\\.)${domain}$")
        message(FATAL_ERROR "MERIDEL_GALLERY_ORIGIN must lie under MERIDEL_GALLERY_DOMAIN: "
                            "${host} is not under ${MERIDEL_GALLERY_DOMAIN}")
    endif()
endblock()
