/*
 * Hands out, as strings and a URL, the four product facts the build passes in as macros; a build
 * that lacks one stops at the #error.
 */
#include "ProductInfo.h"

#if ! defined (RK_PRODUCT_NAME) || ! defined (RK_PRODUCT_VERSION) || ! defined (RK_PRODUCT_MAKER) || ! defined (RK_SITE_URL)
 #error "The build must define RK_PRODUCT_NAME, RK_PRODUCT_VERSION, RK_PRODUCT_MAKER and RK_SITE_URL"
#endif

namespace rk
{
    juce::String ProductInfo::name()    { return RK_PRODUCT_NAME; }
    juce::String ProductInfo::version() { return RK_PRODUCT_VERSION; }
    juce::String ProductInfo::maker()   { return RK_PRODUCT_MAKER; }
    juce::URL ProductInfo::siteUrl()    { return juce::URL (RK_SITE_URL); }
}
