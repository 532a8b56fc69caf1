#include "policies/context_menu_policy.h"

void RemoveLeadingMenuEntries(ICefMenuModel& model)
{
    // Each removal's result is ignored on purpose: a short menu simply runs out.
    for (int i = 0; i < kContextMenuEntriesRemoved; ++i)
        model.remove_at(0);
}
