// The value inspector's host side, as the debugger's scripts call it.
#include <gtest/gtest.h>

#include "lua/lua_debug_tool.h"
#include "lua_loading_fixture.h"

namespace {

class LuaDebugToolTest : public luaload::LuaLoadingTest {};

TEST(LuaDebugToolInsType, FirstMatchingNameOfTheChainDecides) {
    using E = LuaIdeDebugInsTypeEnum;
    const std::vector<std::pair<std::vector<std::string>, E>> rows = {
        {{"Dictionary`2"}, E::KeyValue},
        {{"SortedDictionary`2"}, E::KeyValue},
        {{"SortedList`2"}, E::KeyValue},
        {{"List`1"}, E::List},
        {{"MyList", "List`1", "Dictionary`2"}, E::List},
        {{"MyMap", "Dictionary`2", "List`1"}, E::KeyValue},
        {{"List"}, E::None},  // the generic marker is part of the name
        {{"IList`1"}, E::None},
        {{}, E::None},
    };
    for (const auto& [chain, expected] : rows) EXPECT_EQ(LuaDebugTool::getInsType(chain), expected) << (chain.empty() ? "" : chain.front());
}

TEST_F(LuaDebugToolTest, ScriptsDescribeLuaAndHostValues) {
    LuaManager* host = StartHost(luaload::MAIN);
    EXPECT_EQ(Eval<int>(host, "LuaDebugTool.getInsType({'X', 'List`1'})"), 1);
    EXPECT_EQ(Eval<int>(host, "LuaDebugTool.getInsType('Dictionary`2')"), Eval<int>(host, "LuaIdeDebugInsTypeEnum.KeyValue"));
    EXPECT_EQ(Eval<int>(host, "LuaDebugTool.getInsType(LuaManager.Instance)"), 2);
    EXPECT_EQ(Eval<std::string>(host, R"(
        (function()
          local out = {}
          for _, info in ipairs(LuaDebugTool.getListValues({1, 'a', {}})) do
            out[#out + 1] = info.name .. '=' .. info.valueType .. ':' .. tostring(info.isValue)
          end
          return table.concat(out, ' ')
        end)())"),
              "[1]=number:true [2]=string:true [3]=table:false");
    EXPECT_EQ(Eval<std::string>(host, R"(
        (function()
          local out = {}
          for _, info in ipairs(LuaDebugTool.getDictionaryValues({b = 2, a = 'x'})) do
            out[#out + 1] = info.name .. '=' .. info.valueStr
          end
          return table.concat(out, ' ')
        end)())"),
              "a=x b=2");
    EXPECT_TRUE(Eval<bool>(host, "LuaDebugTool.checkIsValue(nil) and LuaDebugTool.checkIsValue('s') and not LuaDebugTool.checkIsValue({})"));
    EXPECT_EQ(Eval<std::string>(host, "LuaDebugTool.getUserDataInfo(LuaManager.Instance)[1].valueStr"), "LuaManager");
    EXPECT_EQ(Eval<std::string>(host, "LuaDebugTool.getUserDataInfo(LuaManager.Instance)[2].valueStr"), "Engine.Behaviour");
    EXPECT_EQ(Eval<std::string>(host, R"(
        (function()
          for _, info in ipairs(LuaDebugTool.getUserDataInfo(LuaManager.Instance)) do
            if info.name == 'Initialized' then return info.valueType .. ':' .. info.valueStr end
          end
        end)())"),
              "boolean:true");
    EXPECT_EQ(Eval<int>(host, "#LuaDebugTool.getUserDataInfo({})"), 0);
    // A member that does not exist reads as nil and shows as "Null", without a fault.
    EXPECT_TRUE(Run(host, "return LuaDebugTool.getHostValue(LuaManager.Instance, 'NoSuchMember')").front().IsNil());
    EXPECT_EQ(Eval<std::string>(host, "LuaDebugTool.SearchDataInfo(LuaManager.Instance, 'NoSuchMember').luaValueInfo.valueStr"), "Null");
    EXPECT_EQ(Eval<std::string>(host, R"(
        (function()
          local found = LuaDebugTool.SearchDataInfo(LuaManager.Instance, 'Initialized')
          local infos = LuaDebugTool.convertLuaValueInfos({found})
          return tostring(found.value) .. ' ' .. found.key .. ' ' .. infos[1].name .. '=' .. infos[1].valueStr
        end)())"),
              "true Initialized Initialized=true");
}

}  // namespace
