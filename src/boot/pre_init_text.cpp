/*
 * Looks up the element's key once and stores the result as its text; an empty key leaves the text
 * alone.
 */
#include "boot/pre_init_text.h"

#include "boot/pre_init_localization.h"

void PreInitText::Awake() {
    if (!key.empty()) text.text = PreInitLocalization::GetText(key);
}
