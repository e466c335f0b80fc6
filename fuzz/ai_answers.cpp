// The AI service's answer: a chat completion's first choice, or an error body's detail.
#include "FuzzSetup.h"
#include "services/OpenCodeGoClient.h"

QB_FUZZ_TARGET({
    (void)OpenCodeGoClient::firstContent(input);
    (void)OpenCodeGoClient::detailOf(input);
})
