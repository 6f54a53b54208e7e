#pragma once
// The role data the game reports to the publisher's SDK, and the kinds of report.
#include <cstdint>
#include <string>

#include "engine/serialize/JsonRecord.h"

namespace SDK::Vamu {

enum class SubmitRoleType : std::int32_t {
    SELECT_SERVER = 1,
    CREATE_ROLE = 2,
    ENTER_GAME = 3,
    LEVEL_UP = 4,
    EXIT_GAME = 5,
    AD_EVENT = 6,
    DEVICE_ACTIVE = 7,
    PID_EVENT = 8,
    BIND_THIRED = 9,
    DEVICE_ENTER_GAME = 10,
    DEVICE_ENTER_SERVICE = 11,
    OTHER_EVENT = 12,
};

// The publisher reads this record as JSON with exactly these member names, in this order.
struct RoleInfoArgs {
    std::int32_t dataType = 0;  // a SubmitRoleType value
    std::int32_t serverID = 0;
    std::string serverName = "0";
    std::string roleID = "0";
    std::string roleName = "0";
    std::int32_t roleLevel = 0;
    std::int32_t moneyNum = 0;
    std::int32_t roleCreateTime = 0;
    std::int32_t roleLevelUpTime = 0;
    std::int32_t vip = 0;

    std::string ToString() const;
};
ORN_JSON_RECORD(RoleInfoArgs, dataType, serverID, serverName, roleID, roleName, roleLevel, moneyNum,
                roleCreateTime, roleLevelUpTime, vip)

}  // namespace SDK::Vamu
