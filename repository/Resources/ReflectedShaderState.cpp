// Declaration, resolution and per-frame binding of a reflected shader's variables.
#include "repository/Resources/ReflectedShaderState.h"

#include "Assets/Effect/IEffect.h"
#include "Assets/Resource/IResource.h"
#include "Base/StaticString.h"
#include "Graphics/ConstantBuffer.h"
#include "Graphics/ITexture.h"
#include "Graphics/Program.h"
#include "Graphics/Shader.h"
#include "Parameters/Parameter.h"
#include "repository/Resources/Buffer.h"
#include "repository/Resources/ShaderReflectionHostBase.h"
#include "repository/Resources/ShaderResource.h"
#include "repository/Resources/Texture.h"

#include <d3d11.h>
#include <d3d11shader.h>

using Brivet::Base::Dictionary;
using Brivet::Base::StaticString;
using Brivet::Base::String;
using Brivet::Graphics::Program;

namespace
{
// Clears a table by removing the entry at index 0 until the count reaches zero, so an already
// empty table is left untouched.
template <typename V>
void Empty(Dictionary<String, V>& table)
{
    while (table.GetCount() != 0)
    {
        // The key is copied before Remove, so the argument passed to Remove does not refer into
        // the entry being removed.
        const String key(table.GetEntry(0).key);
        table.Remove(key);
    }
}

// The parameter of one value type under the variable name, and no other.
template <typename T>
void Store(ReflectedShaderState& state, Dictionary<String, Brivet::Parameters::Parameter<T>*>& table,
           const String& variable, Brivet::Parameters::Parameter<T>* parameter)
{
    // Removing the name from all four value tables before setting it in one keeps each variable
    // under exactly one value type, so Update never writes the same name twice with different
    // sizes; the removal from the target table is undone by the Set that follows.
    state.floatParameters.Remove(variable);
    state.float2Parameters.Remove(variable);
    state.float3Parameters.Remove(variable);
    state.float4Parameters.Remove(variable);
    table.Set(variable, parameter);
}

// Types whose class derives from Texture: the texture itself and the cube render target.
bool IsTextureResource(Brivet::Assets::Resource::IResource* resource)
{
    // Matching is by lower-case hash of the reported type name, so letter case does not matter;
    // any other type counts as not a texture, and ResolveInputs then records null.
    static const StaticString<64> texture("texture");
    static const StaticString<64> cube("cubetexture");
    StaticString<64> type;
    resource->GetTypeName(type);
    return type.GetHashLower() == texture.GetHashLower() || type.GetHashLower() == cube.GetHashLower();
}

// The program's graphics stages in its mask (pixel, vertex, geometry); null for the others.
struct Stages
{
    // The fixed order is pixel, vertex, geometry. begin and end let a range-for visit all three
    // slots, null ones included, so every caller checks each stage for null.
    Brivet::Graphics::Shader* shaders[3];
    Brivet::Graphics::Shader* const* begin() const { return shaders; }
    Brivet::Graphics::Shader* const* end() const { return shaders + 3; }
};

Stages StagesOf(Program* program)
{
    // For example, a mask with only StagePixel and StageVertex yields {pixel, vertex, null}; a
    // stage outside the mask is null without its getter being called.
    const uint32_t mask = program->GetStageMask();
    return {{(mask & Program::StagePixel) ? program->GetPixelShader() : nullptr,
             (mask & Program::StageVertex) ? program->GetVertexShader() : nullptr,
             (mask & Program::StageGeometry) ? program->GetGeometryShader() : nullptr}};
}

ID3D11ShaderResourceView* ViewOf(Texture* texture)
{
    // Both steps accept null: no texture object, or a texture whose GPU texture is null, each give
    // a null view.
    Brivet::Graphics::ITexture* gpu = texture ? texture->GetTexture() : nullptr;
    return gpu ? gpu->GetShaderResourceView() : nullptr;
}

ID3D11ShaderResourceView* ViewOf(ShaderResource* resource)
{
    return resource ? resource->GetShaderResource() : nullptr;
}

// Only a buffer has an unordered-access view.
ID3D11UnorderedAccessView* AccessViewOf(ShaderResource* resource)
{
    static const StaticString<64> buffer("buffer");
    // The static_cast is taken only after IsCompatible with "buffer" succeeds; a null resource or
    // any other kind yields a null unordered-access view.
    return resource && resource->IsCompatible(buffer) ? static_cast<Buffer*>(resource)->GetUnorderedAccessView()
                                                       : nullptr;
}

// The bind point of name in the stage, and whether it is a read-write (unordered-access)
// binding, which has registers of its own.
bool FindBinding(const Brivet::Graphics::Shader* shader, const char* name, uint32_t* bindPoint, bool* readWrite)
{
    // A null stage (one outside the mask), a stage without reflection, a null name, or a name the
    // reflection does not know all return false and leave both outputs unwritten.
    ID3D11ShaderReflection* reflection = shader ? shader->GetReflection() : nullptr;
    D3D11_SHADER_INPUT_BIND_DESC desc = {};
    if (!reflection || !name || FAILED(reflection->GetResourceBindingDescByName(name, &desc)))
        return false;
    *bindPoint = desc.BindPoint;
    // Only the six unordered-access input types count as read-write; every other input type,
    // read-only buffers included, falls to default.
    switch (desc.Type)
    {
    case D3D_SIT_UAV_RWTYPED:
    case D3D_SIT_UAV_RWSTRUCTURED:
    case D3D_SIT_UAV_RWBYTEADDRESS:
    case D3D_SIT_UAV_APPEND_STRUCTURED:
    case D3D_SIT_UAV_CONSUME_STRUCTURED:
    case D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER:
        *readWrite = true;
        break;
    default:
        *readWrite = false;
        break;
    }
    return true;
}

// A shader resource by name to the compute stage: its unordered-access view at a
// read-write binding, else its shader-resource view.
void BindCompute(Brivet::Graphics::ComputeShader* shader, const char* name, ShaderResource* resource)
{
    uint32_t bindPoint = 0;
    bool readWrite = false;
    // A name the compute shader does not declare is skipped with no effect.
    if (!FindBinding(shader, name, &bindPoint, &readWrite))
        return;
    if (readWrite)
    {
        // A read-write binding is set by its reflected register number and a read-only one by
        // name. A null resource writes a null view, which is how UnbindComputeResources clears
        // either kind.
        shader->SetUnorderedAccessView(bindPoint, AccessViewOf(resource));
    }
    else
    {
        shader->SetShaderResource(name, ViewOf(resource));
    }
}
} // namespace

void ReflectedShaderState::Declare(const String& prefix, Brivet::Assets::Effect::IEffect* effect,
                                   ShaderReflectionHostBase* host)
{
    // Rebuilt from the host: a variable the shader no longer names is not written again.
    Empty(floatParameters);
    Empty(float2Parameters);
    Empty(float3Parameters);
    Empty(float4Parameters);
    // The tables are emptied before the null check, so a null effect or host still leaves them
    // empty. The texture and shader-resource tables are left alone here and are rebuilt in
    // ResolveInputs.
    if (!effect || !host)
        return;

    // Constants in slot order
    for (uint32_t i = 0; i < host->constants.GetCapacity(); ++i)
    {
        // Walks every slot of the host's table up to its capacity and skips dead ones, so
        // parameters are added in slot order, not insertion order.
        const auto& slot = host->constants.GetSlot(i);
        if (!slot.IsLive())
            continue;
        const String variable(slot.key);
        StaticString<64> name;
        // For example, prefix "Blur" and variable "radius" give the parameter name "Blur -
        // radius", and an empty prefix gives "radius". The table key stays the plain variable
        // name, which is what Update passes to the program.
        if (prefix.GetLength() == 0)
            name = StaticString<64>(variable.GetText());
        else
            name.Format("%s - %s", prefix.GetText(), variable.GetText());

        // Only the scalar and two- to four-component float types become parameters. Any other
        // reflected type reaches default, gets no parameter, and is never written by Update or
        // UpdateCompute.
        switch (slot.value)
        {
        case Brivet::Parameters::Type::Float:
            Store(*this, floatParameters, variable, effect->AddParameter<float>(name, 0.0f));
            break;
        case Brivet::Parameters::Type::Vector2:
            Store(*this, float2Parameters, variable, effect->AddParameter<D3DXVECTOR2>(name, D3DXVECTOR2(0.0f, 0.0f)));
            break;
        case Brivet::Parameters::Type::Vector3:
            Store(*this, float3Parameters, variable,
                  effect->AddParameter<D3DXVECTOR3>(name, D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
            break;
        case Brivet::Parameters::Type::Vector4:
            Store(*this, float4Parameters, variable,
                  effect->AddParameter<D3DXVECTOR4>(name, D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f)));
            break;
        default:
            break;
        }
    }

    // Inputs in the order first met
    static const StaticString<64> textureType("texture");
    static const StaticString<64> shaderResourceType("shaderresource");
    // Every host input is declared under one of two type names: KindTexture as "texture", and
    // every other kind as "shaderresource".
    for (const ShaderReflectionHostBase::ShaderInput& input : host->inputs)
    {
        effect->DeclareInput(StaticString<64>(input.name.GetText()),
                             input.kind == ShaderReflectionHostBase::ShaderInput::KindTexture ? textureType
                                                                                             : shaderResourceType);
    }
}

// Rebuilds both resource tables from scratch, with one entry per host input whether or not
// anything is bound to it.
void ReflectedShaderState::ResolveInputs(Brivet::Assets::Effect::IEffect* effect, ShaderReflectionHostBase* host)
{
    Empty(textures);
    Empty(shaderResources);
    if (!effect || !host)
        return;

    for (const ShaderReflectionHostBase::ShaderInput& input : host->inputs)
    {
        Brivet::Assets::Resource::IResource* bound = nullptr;
        Brivet::Assets::Effect::IEffect::Input* record = nullptr;
        // The lookup uses the same name Declare used for the input; when the effect has no such
        // input, bound stays null.
        if (effect->inputs.Find(StaticString<64>(input.name.GetText()), &record))
            bound = record->bound;

        // A texture input keeps only a resource with one of the two texture type names; a bound
        // resource of any other type is recorded as null, the same as no binding.
        if (input.kind == ShaderReflectionHostBase::ShaderInput::KindTexture)
        {
            // Unbound inputs are recorded too and bind a texel of zeros: left alone, the stage
            // would sample whatever an earlier draw bound under that name.
            textures.Set(input.name, bound && IsTextureResource(bound) ? static_cast<Texture*>(bound) : nullptr);
        }
        else
        {
            static const StaticString<64> shaderResourceType("shaderresource");
            // The cast to ShaderResource happens only after the "shaderresource" compatibility
            // check; otherwise the entry is null.
            shaderResources.Set(input.name, bound && bound->IsCompatible(shaderResourceType)
                                                ? static_cast<ShaderResource*>(bound)
                                                : nullptr);
        }
    }
}

// Every parameter is evaluated at time on each call and written through the program by plain
// variable name, one table per value type. With no parameters declared, nothing is written.
void ReflectedShaderState::Update(Program* program, float time)
{
    if (!program)
        return;
    for (uint32_t i = 0; i < floatParameters.GetCount(); ++i)
    {
        const auto& entry = floatParameters.GetEntry(i);
        program->SetFloat(entry.key.GetText(), entry.value->GetValue(time));
    }
    for (uint32_t i = 0; i < float2Parameters.GetCount(); ++i)
    {
        const auto& entry = float2Parameters.GetEntry(i);
        const D3DXVECTOR2 value = entry.value->GetValue(time);
        program->SetFloat2(entry.key.GetText(), value);
    }
    for (uint32_t i = 0; i < float3Parameters.GetCount(); ++i)
    {
        const auto& entry = float3Parameters.GetEntry(i);
        const D3DXVECTOR3 value = entry.value->GetValue(time);
        program->SetFloat3(entry.key.GetText(), value);
    }
    for (uint32_t i = 0; i < float4Parameters.GetCount(); ++i)
    {
        const auto& entry = float4Parameters.GetEntry(i);
        const D3DXVECTOR4 value = entry.value->GetValue(time);
        program->SetFloat4(entry.key.GetText(), value);
    }
}

// Requires a non-null program, because StagesOf reads its mask with no check.
void ReflectedShaderState::BindView(Program* program, const char* name, ID3D11ShaderResourceView* view)
{
    for (Brivet::Graphics::Shader* stage : StagesOf(program))
    {
        if (stage)
            stage->SetShaderResource(name, view);
    }
}

void ReflectedShaderState::BindResources(Program* program)
{
    if (!program)
        return;
    // The stages are fetched once and reused for both the texture loop and the shader-resource
    // loop.
    const Stages stages = StagesOf(program);
    // A texel of zeros, not a null view, where there is no picture: Wine's Direct3D 11
    // binds nothing for a null view, and the sampler reads what its texture unit held.
    for (uint32_t i = 0; i < textures.GetCount(); ++i)
    {
        for (Brivet::Graphics::Shader* stage : stages)
        {
            if (stage)
                stage->SetTexture(textures.GetEntry(i).key.GetText(), ViewOf(textures.GetEntry(i).value));
        }
    }

    // Shader resources by name to each stage; read-write ones as unordered-access views,
    // which the graphics stages share in the output merger's slots (set in one call, as
    // the call unbinds the slots it does not set).
    ID3D11UnorderedAccessView* accessViews[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    // firstSlot starts past the last register and lastSlot at 0, so firstSlot <= lastSlot only
    // once a read-write binding has been found. For example, bindings at registers 1 and 3 give a
    // count of 3, and register 2 stays null in accessViews.
    uint32_t firstSlot = D3D11_PS_CS_UAV_REGISTER_COUNT;
    uint32_t lastSlot = 0;
    for (uint32_t i = 0; i < shaderResources.GetCount(); ++i)
    {
        const char* name = shaderResources.GetEntry(i).key.GetText();
        ShaderResource* resource = shaderResources.GetEntry(i).value;
        for (Brivet::Graphics::Shader* stage : stages)
        {
            uint32_t bindPoint = 0;
            bool readWrite = false;
            // A name that one stage lacks is skipped for that stage only, so the same name may be
            // read-write in one stage and read-only in another.
            if (!FindBinding(stage, name, &bindPoint, &readWrite))
                continue;
            if (!readWrite)
            {
                stage->SetShaderResource(name, ViewOf(resource));
            }
            else if (bindPoint < D3D11_PS_CS_UAV_REGISTER_COUNT)
            {
                // A register used by several stages is written once per stage with the same
                // resource's view; registers at or beyond the register count are ignored.
                accessViews[bindPoint] = AccessViewOf(resource);
                firstSlot = bindPoint < firstSlot ? bindPoint : firstSlot;
                lastSlot = bindPoint > lastSlot ? bindPoint : lastSlot;
            }
        }
    }
    if (firstSlot <= lastSlot)
    {
        // All collected views go out in one call through the pixel shader's
        // SetUnorderedAccessViews, covering firstSlot to lastSlot.
        program->GetPixelShader()->SetUnorderedAccessViews(firstSlot, lastSlot - firstSlot + 1,
                                                           accessViews + firstSlot);
    }
}

// Follows the same per-type walk as Update, but writes into the shader's constant buffer by name,
// using the byte size of each value type (4, 8, 12 or 16).
void ReflectedShaderState::UpdateCompute(Brivet::Graphics::ComputeShader* shader, float time)
{
    if (!shader)
        return;
    Brivet::Graphics::ConstantBuffer* buffer = shader->GetConstantBuffer();
    // A zero-size buffer means the shader has no constants to write, so all four loops are
    // skipped.
    if (buffer->GetSize() == 0)
        return;
    // SetVariable writes at most the variable's reflected size and never past the buffer.
    for (uint32_t i = 0; i < floatParameters.GetCount(); ++i)
    {
        const auto& entry = floatParameters.GetEntry(i);
        const float value = entry.value->GetValue(time);
        buffer->SetVariable(entry.key.GetText(), &value, sizeof(value));
    }
    for (uint32_t i = 0; i < float2Parameters.GetCount(); ++i)
    {
        const auto& entry = float2Parameters.GetEntry(i);
        const D3DXVECTOR2 value = entry.value->GetValue(time);
        buffer->SetVariable(entry.key.GetText(), &value, sizeof(value));
    }
    for (uint32_t i = 0; i < float3Parameters.GetCount(); ++i)
    {
        const auto& entry = float3Parameters.GetEntry(i);
        const D3DXVECTOR3 value = entry.value->GetValue(time);
        buffer->SetVariable(entry.key.GetText(), &value, sizeof(value));
    }
    for (uint32_t i = 0; i < float4Parameters.GetCount(); ++i)
    {
        const auto& entry = float4Parameters.GetEntry(i);
        const D3DXVECTOR4 value = entry.value->GetValue(time);
        buffer->SetVariable(entry.key.GetText(), &value, sizeof(value));
    }
}

// Textures are bound by name through SetTexture. Shader resources go through BindCompute, which
// uses reflection to choose between the unordered-access register and the named shader-resource
// slot.
void ReflectedShaderState::BindComputeResources(Brivet::Graphics::ComputeShader* shader)
{
    if (!shader)
        return;
    // A texel of zeros where there is no picture, as in BindResources.
    for (uint32_t i = 0; i < textures.GetCount(); ++i)
        shader->SetTexture(textures.GetEntry(i).key.GetText(), ViewOf(textures.GetEntry(i).value));
    for (uint32_t i = 0; i < shaderResources.GetCount(); ++i)
        BindCompute(shader, shaderResources.GetEntry(i).key.GetText(), shaderResources.GetEntry(i).value);
}

// Mirrors BindComputeResources. Each texture name gets a null shader-resource view, and each
// shader resource goes through BindCompute with null, so a read-write register gets a null
// unordered-access view and a read-only slot a null shader-resource view.
void ReflectedShaderState::UnbindComputeResources(Brivet::Graphics::ComputeShader* shader)
{
    if (!shader)
        return;
    for (uint32_t i = 0; i < textures.GetCount(); ++i)
        shader->SetShaderResource(textures.GetEntry(i).key.GetText(), nullptr);
    for (uint32_t i = 0; i < shaderResources.GetCount(); ++i)
        BindCompute(shader, shaderResources.GetEntry(i).key.GetText(), nullptr);
}
