#include "SetupFields.h"

#include <algorithm>

std::vector<std::string> DirectionItems()
{
    return {"All", "Download", "Upload"};
}

std::vector<std::string> BillingDayItems()
{
    std::vector<std::string> items{"수동"};
    for (int day = 1; day < BILLING_LAST_DAY; ++day)
        items.push_back("매월 " + std::to_string(day) + "일");
    items.push_back("매월 말일");
    return items;
}

InterfaceList InterfaceItems(const std::vector<std::string>& present, const std::string& chosen)
{
    InterfaceList list;
    list.labels.push_back("자동");
    list.values.push_back("");
    for (const std::string& name : present) {
        list.labels.push_back(name);
        list.values.push_back(name);
    }
    const auto found = std::find(list.values.begin(), list.values.end(), chosen);
    if (found == list.values.end()) {
        list.labels.push_back(chosen);
        list.values.push_back(chosen);
        list.selected = static_cast<int>(list.values.size()) - 1;
    } else {
        list.selected = static_cast<int>(found - list.values.begin());
    }
    return list;
}
