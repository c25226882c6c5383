// The bootstrap script that the script manager runs once at start-up: the RGM table,
// the expression environment, the object and device-abstraction registries and the
// functions through which the host calls the class scripts.
#include "framework/scripting/ScriptManager.h"

namespace Vorn {

const char* const ScriptManager::_global_script = R"LUA(-- Global script: tables and functions shared by every script of the unit
RGM = {}

RGM.NumObjectClasses = 0
RGM.NumDeviceAbstractionClasses = 0
RGM.NumObjects = 0
RGM.NumDeviceAbstractions = 0

RGM.ExpressionEnvironment = {}
RGM.ExpressionEnvironmentMt = { _G = _G }

function RGM.Print(...)
	local text = ""
	for i, v in ipairs({...}) do
		text = text .. tostring(v)
	end
	Cprint(text)
end
print = RGM.Print

-- Globals an expression of a class file cannot reach: files, processes, loaders, the
-- tables through which they could be reached again, and finalised user data.
RGM.ExpressionHidden = {
	os = true, io = true, loadfile = true, dofile = true, require = true,
	package = true, module = true, debug = true, load = true, loadstring = true,
	getfenv = true, setfenv = true, _G = true, RGM = true, newproxy = true
}

function RGM.ExpressionEnvironmentMt.__index(t, k)
	local v = CgetVariable(k)
	if v then
		return v
	end
	v = bit[k]
	if v then
		return v
	end
	v = math[k]
	if v then
		return v
	end
	if RGM.ExpressionHidden[k] then
		return nil
	end
	return _G[k]
end
setmetatable(RGM.ExpressionEnvironment, RGM.ExpressionEnvironmentMt)

RGM.ObjectMetatable = {}
RGM.ObjectMetatable.setSv = CsetSv
RGM.ObjectMetatable.enableSv = CenableSv
RGM.ObjectMetatable.getSv = CgetSv
RGM.ObjectMetatable.setParameter = CsetParameter
RGM.ObjectMetatable.getParameter = CgetParameter
RGM.ObjectMetatable.startSensorRead = CstartSensorRead
RGM.ObjectMetatable.bind = Cbind
RGM.ObjectMetatable.__index = RGM.ObjectMetatable

RGM.DeviceAbstractionMetatable = {}
RGM.DeviceAbstractionMetatable.createByteControl = CcreateByteControl
RGM.DeviceAbstractionMetatable.createFloatControl = CcreateFloatControl
RGM.DeviceAbstractionMetatable.setFloatCoeff = CsetFloatCoeff
RGM.DeviceAbstractionMetatable.get = CgetParameter
RGM.DeviceAbstractionMetatable.__index = RGM.DeviceAbstractionMetatable

RGM.ObjectClasses = {}
RGM.DeviceAbstractionClasses = {}
RGM.ObjectInstances = {}
RGM.DeviceAbstractionInstances = {}

function RGM.AddObjectClass(classID)
	if RGM.ObjectClasses[classID] == nil then
		local class = {}
		class.__index = class
		setmetatable(class, RGM.ObjectMetatable)
		RGM.ObjectClasses[classID] = class
		RGM.NumObjectClasses = RGM.NumObjectClasses + 1
		return class
	end
end

function RGM.AddDeviceAbstractionClass(classID)
	if RGM.DeviceAbstractionClasses[classID] == nil then
		local class = {}
		class.__index = class
		setmetatable(class, RGM.DeviceAbstractionMetatable)
		RGM.DeviceAbstractionClasses[classID] = class
		RGM.NumDeviceAbstractionClasses = RGM.NumDeviceAbstractionClasses + 1
		return class
	end
end

function RGM.AddObject(classID, objectID)
	local object = { id = objectID, events = {} }
	setmetatable(object, RGM.ObjectMetatable)
	RGM.ObjectInstances[objectID] = object
	RGM.NumObjects = RGM.NumObjects + 1
	return object
end

function RGM.AddScriptedObject(classID, objectID)
	local object = { id = objectID, events = {} }
	setmetatable(object, RGM.ObjectClasses[classID])
	RGM.ObjectInstances[objectID] = object
	RGM.NumObjects = RGM.NumObjects + 1
	return object
end

function RGM.RemoveObject(objectID)
	RGM.ObjectInstances[objectID] = nil
	RGM.NumObjects = RGM.NumObjects - 1
end

function RGM.AddScriptedDeviceAbstraction(classID, ccID)
	local da = { id = ccID }
	setmetatable(da, RGM.DeviceAbstractionClasses[classID])
	RGM.DeviceAbstractionInstances[ccID] = da
	RGM.NumDeviceAbstractions = RGM.NumDeviceAbstractions + 1
	return da
end

function RGM.RemoveScriptedDeviceAbstraction(ccID)
	RGM.DeviceAbstractionInstances[ccID] = nil
	RGM.NumDeviceAbstractions = RGM.NumDeviceAbstractions - 1
end

function RGM.CallObjectInit(objectId)
	RGM.ObjectInstances[objectId]:init()
end

function RGM.CallObjectOnSvChange(objectId, sv, value)
	RGM.ObjectInstances[objectId]:onSvChange(sv, value)
end

function RGM.CallObjectValidateSvChange(objectId, sv, value)
	return RGM.ObjectInstances[objectId]:validateSvChange(sv, value)
end

function RGM.CallObjectOnParameterChange(objectId, da, parameter, indexx, indexy, value)
	RGM.ObjectInstances[objectId]:onParameterChange(da, parameter, indexx, indexy, value)
end

function RGM.GetObjectFunctions(classId)
	local class = RGM.ObjectClasses[classId]
	return class.init, class.validateSvChange, class.onSvChange, class.onParameterChange
end

function RGM.CallDeviceAbstractionInit(daId)
	RGM.DeviceAbstractionInstances[daId]:init()
end

function RGM.CallDeviceAbstractionCalculate(daId)
	RGM.DeviceAbstractionInstances[daId]:calculate()
end

function RGM.Find(vd, object)
	local id = CfindPO(vd, object)
	if id ~= nil then
		local instance = RGM.ObjectInstances[id]
		if instance == nil then
			instance = RGM.AddObject(nil, id)
		end
		return instance
	end
end

function RGM.TriggerEvents(object, sv)
	local instance = RGM.ObjectInstances[object]
	if instance ~= nil and instance.events[sv] ~= nil then
		for k, m in pairs(instance.events[sv]) do
			m(instance, sv)
		end
	end
end

function RGM.AddEvent(object, sv, event)
	if object.events[sv] == nil then
		object.events[sv] = {}
	end
	for k, m in pairs(object.events[sv]) do
		if m == event then
			print("Duplicate event")
			return
		end
	end
	print("Event inserted")
	table.insert(object.events[sv], event)
end

function RGM.RemoveEvent(object, sv, event)
	for k, m in pairs(object.events[sv]) do
		if m == event then
			table.remove(object.events[sv], k)
			print("Event removed")
			return
		end
	end
end
)LUA";

}
