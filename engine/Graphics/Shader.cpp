// Shader stages: compile through the shader compiler, create, reflect, bind by name.
#include "Graphics/Shader.h"

#include <cstring>

#include <d3d11.h>
#include <d3d11shader.h>

#include "Graphics/Sampler.h"
#include "Graphics/ShaderCompiler.h"
#include "Graphics/ShaderMath.h"
#include "Graphics/System.h"
#include "Utility/Log.h"
#include "Utility/SafeRelease.h"

using Brivet::Utility::Log;
using Brivet::Utility::SafeRelease;

namespace Brivet::Graphics
{

// ---------------------------------------------------------------------------
// Shader

Shader::Shader(System* system)
    : system(system), reflection(nullptr), byteCode(nullptr), constantBuffer(system)
{
}

// Runs after a stage's own destructor body, which has already released that stage's shader object;
// this one drops the byte code, the reflection and the constant buffer.
Shader::~Shader()
{
    ReleaseCompiled();
}

// Called before every compile and by Reflect's own release steps, so a failed compile leaves no
// byte code, reflection or constant buffer from the previous source.
void Shader::ReleaseCompiled()
{
    SafeRelease(byteCode);
    SafeRelease(reflection);
    constantBuffer.Release();
}

// The base version ignores both arguments and binds nothing.
void Shader::SetSampler(const char*, Sampler*)
{
}

// Shared first step of every stage's Compile: on failure the compiler's message is logged with the
// stage word, both blobs are released and byteCode is null; on success byteCode holds the compiled
// code that creation and Reflect read.
bool Shader::CompileByteCode(const char* source, int64_t length, const char* entry, const _D3D_SHADER_MACRO* macros,
                             const char* target, const char* stage)
{
    ReleaseCompiled();

    // Only the low 32 bits of length are compared with ZeroTerminated; in that case the length is
    // measured with strlen, and a null source gives size 0.
    size_t size = (uint32_t)length == ZeroTerminated ? (source ? strlen(source) : 0) : (size_t)length;
    ID3DBlob* errors = nullptr;
    HRESULT hr = ShaderCompiler::Compile(source, size, macros, entry, target, &byteCode, &errors);
    // A succeeding result that still produced no blob counts as a failure too.
    if (FAILED(hr) || !byteCode)
    {
        Log::Error("[graphics] Failed to compile %s shader: %s", stage, ShaderCompiler::ErrorText(errors).GetText());
        SafeRelease(errors);
        SafeRelease(byteCode);
        return false;
    }
    // Reaching here means compilation succeeded, so any text left in this blob is warnings, which
    // are dropped without logging.
    SafeRelease(errors); // warnings
    return true;
}

// createResult is the HRESULT of the stage's own creation call; reflection runs only after
// creation succeeded, and it needs the byte code that CompileByteCode kept.
bool Shader::FinishCompile(long createResult, const char* stage)
{
    // Every stage logs its own failure, not the vertex stage alone: a silent one would
    // leave the error box without its cause.
    if (FAILED(createResult))
    {
        Log::Error("[graphics] Failed to create %s shader", stage);
        return false;
    }
    if (!Reflect())
    {
        Log::Error("[graphics] Failed to create constant buffer for %s shader", stage);
        return false;
    }
    return true;
}

// Rebuilds the reflection and constant buffer from byteCode after releasing the old ones. It maps
// each named constant buffer to its index, but only buffer 0 is created, and it is the buffer
// every Bind and Dispatch uploads to slot 0.
bool Shader::Reflect()
{
    SafeRelease(reflection);
    constantBuffer.Release();
    if (!byteCode)
        return false;

    if (FAILED(ShaderCompiler::Reflect(byteCode->GetBufferPointer(), byteCode->GetBufferSize(), &reflection)) ||
        !reflection)
    {
        Log::Error("[graphics] D3DReflect failed");
        return false;
    }

    D3D11_SHADER_DESC desc = {};
    if (FAILED(reflection->GetDesc(&desc)))
    {
        Log::Error("[graphics] GetDesc failed");
        return false;
    }
    // A shader that declares no constant buffers succeeds with constantBuffer left released.
    if (desc.ConstantBuffers == 0)
        return true;

    for (UINT i = 0; i < desc.ConstantBuffers; ++i)
    {
        D3D11_SHADER_BUFFER_DESC bufferDesc = {};
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByIndex(i);
        // Buffers whose description fails or that have no name are skipped, so they cannot be
        // found by name.
        if (buffer && SUCCEEDED(buffer->GetDesc(&bufferDesc)) && bufferDesc.Name)
            constantBufferIndices.Set(Base::String(bufferDesc.Name), i);
    }

    // Buffer 0 backs constantBuffer, the buffer that SetObjectID and Dispatch write their
    // variables into.
    ID3D11ShaderReflectionConstantBuffer* buffer0 = reflection->GetConstantBufferByIndex(0);
    D3D11_SHADER_BUFFER_DESC buffer0Desc = {};
    if (!buffer0 || FAILED(buffer0->GetDesc(&buffer0Desc)))
    {
        Log::Error("[graphics] GetConstantBufferByIndex(0)");
        return false;
    }
    return constantBuffer.Create(buffer0);
}

// The value only reaches the GPU when a later Bind or Dispatch uploads the buffer.
void Shader::SetObjectID(uint32_t id)
{
    constantBuffer.SetVariable("nObjectID", &id, sizeof(id));
}

// False when the shader has no reflection (never compiled, or reflection failed), when name is
// null, or when the shader declares no resource of that name; bindPoint is left untouched in all
// three cases.
bool Shader::FindBindPoint(const char* name, uint32_t* bindPoint) const
{
    if (!reflection || !name)
        return false;
    D3D11_SHADER_INPUT_BIND_DESC desc = {};
    if (FAILED(reflection->GetResourceBindingDescByName(name, &desc)))
        return false;
    *bindPoint = desc.BindPoint;
    return true;
}

// A null view is replaced by the system's zero view for the declared dimension and return type, so
// the slot holds a placeholder of the right kind; an unknown name binds nothing.
void Shader::SetTexture(const char* name, ID3D11ShaderResourceView* view)
{
    if (view)
    {
        SetShaderResource(name, view);
        return;
    }
    D3D11_SHADER_INPUT_BIND_DESC desc = {};
    if (!reflection || !name || FAILED(reflection->GetResourceBindingDescByName(name, &desc)))
        return;
    SetShaderResource(name, system->GetZeroView(desc.Dimension, desc.ReturnType));
}

// ---------------------------------------------------------------------------
// The four stages differ only in target, creation call and the stage's calls.

VertexShader::VertexShader(System* system)
    : Shader(system), shader(nullptr)
{
}

// Releases only the vertex shader object; the base destructor then frees the compiled data.
VertexShader::~VertexShader()
{
    SafeRelease(shader);
}

// The old shader object is released first, so after a failed compile this stage holds none.
bool VertexShader::Compile(const char* source, int64_t length, const char* entry, const _D3D_SHADER_MACRO* macros)
{
    SafeRelease(shader);
    if (!CompileByteCode(source, length, entry, macros, "vs_5_0", "vertex"))
        return false;
    HRESULT hr = system->GetDevice()->CreateVertexShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(),
                                                         nullptr, &shader);
    return FinishCompile(hr, "vertex");
}

// Uploads constant buffer 0 and binds it to slot 0 before the shader itself is set.
void VertexShader::Bind()
{
    SetConstantBuffer(0, &constantBuffer);
    system->GetContext()->VSSetShader(shader, nullptr, 0);
}

void VertexShader::SetConstantBuffer(uint32_t slot, ConstantBuffer* buffer)
{
    buffer->Upload();
    ID3D11Buffer* gpuBuffer = buffer->GetBuffer();
    system->GetContext()->VSSetConstantBuffers(slot, 1, &gpuBuffer);
}

// An unknown name binds nothing. Only non-null views are reported to the system, which is what
// lets UnbindViews clear them after the effect.
void VertexShader::SetShaderResource(const char* name, ID3D11ShaderResourceView* view)
{
    uint32_t bindPoint;
    if (!FindBindPoint(name, &bindPoint))
        return;
    system->GetContext()->VSSetShaderResources(bindPoint, 1, &view);
    if (view)
        system->NoteBoundView(System::VertexResource, bindPoint);
}

// A null sampler binds null at the slot, which makes Direct3D use its default sampler state there.
void VertexShader::SetSampler(const char* name, Sampler* sampler)
{
    uint32_t bindPoint;
    if (FindBindPoint(name, &bindPoint))
    {
        ID3D11SamplerState* state = sampler ? sampler->GetState() : nullptr;
        system->GetContext()->VSSetSamplers(bindPoint, 1, &state);
    }
}

GeometryShader::GeometryShader(System* system)
    : Shader(system), shader(nullptr)
{
}

GeometryShader::~GeometryShader()
{
    SafeRelease(shader);
}

bool GeometryShader::Compile(const char* source, int64_t length, const char* entry, const _D3D_SHADER_MACRO* macros)
{
    SafeRelease(shader);
    // Unlike the other three stages, this one compiles for a shader model 4 target.
    if (!CompileByteCode(source, length, entry, macros, "gs_4_0", "geometry"))
        return false;
    HRESULT hr = system->GetDevice()->CreateGeometryShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(),
                                                           nullptr, &shader);
    return FinishCompile(hr, "geometry");
}

void GeometryShader::Bind()
{
    SetConstantBuffer(0, &constantBuffer);
    system->GetContext()->GSSetShader(shader, nullptr, 0);
}

// Same upload-then-bind order as the vertex stage, on the geometry pipeline slots.
void GeometryShader::SetConstantBuffer(uint32_t slot, ConstantBuffer* buffer)
{
    buffer->Upload();
    ID3D11Buffer* gpuBuffer = buffer->GetBuffer();
    system->GetContext()->GSSetConstantBuffers(slot, 1, &gpuBuffer);
}

void GeometryShader::SetShaderResource(const char* name, ID3D11ShaderResourceView* view)
{
    uint32_t bindPoint;
    if (!FindBindPoint(name, &bindPoint))
        return;
    system->GetContext()->GSSetShaderResources(bindPoint, 1, &view);
    if (view)
        system->NoteBoundView(System::GeometryResource, bindPoint);
}

void GeometryShader::SetSampler(const char* name, Sampler* sampler)
{
    uint32_t bindPoint;
    if (FindBindPoint(name, &bindPoint))
    {
        ID3D11SamplerState* state = sampler ? sampler->GetState() : nullptr;
        system->GetContext()->GSSetSamplers(bindPoint, 1, &state);
    }
}

PixelShader::PixelShader(System* system)
    : Shader(system), shader(nullptr)
{
}

PixelShader::~PixelShader()
{
    SafeRelease(shader);
}

// Pixel stage: ps_5_0 target, with the same release-first rule as the vertex stage.
bool PixelShader::Compile(const char* source, int64_t length, const char* entry, const _D3D_SHADER_MACRO* macros)
{
    SafeRelease(shader);
    if (!CompileByteCode(source, length, entry, macros, "ps_5_0", "pixel"))
        return false;
    HRESULT hr = system->GetDevice()->CreatePixelShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(),
                                                        nullptr, &shader);
    return FinishCompile(hr, "pixel");
}

void PixelShader::Bind()
{
    SetConstantBuffer(0, &constantBuffer);
    system->GetContext()->PSSetShader(shader, nullptr, 0);
}

void PixelShader::SetConstantBuffer(uint32_t slot, ConstantBuffer* buffer)
{
    buffer->Upload();
    ID3D11Buffer* gpuBuffer = buffer->GetBuffer();
    system->GetContext()->PSSetConstantBuffers(slot, 1, &gpuBuffer);
}

// Reported views are tagged PixelResource so the system can unbind them from the pixel stage.
void PixelShader::SetShaderResource(const char* name, ID3D11ShaderResourceView* view)
{
    uint32_t bindPoint;
    if (!FindBindPoint(name, &bindPoint))
        return;
    system->GetContext()->PSSetShaderResources(bindPoint, 1, &view);
    if (view)
        system->NoteBoundView(System::PixelResource, bindPoint);
}

void PixelShader::SetSampler(const char* name, Sampler* sampler)
{
    uint32_t bindPoint;
    if (FindBindPoint(name, &bindPoint))
    {
        ID3D11SamplerState* state = sampler ? sampler->GetState() : nullptr;
        system->GetContext()->PSSetSamplers(bindPoint, 1, &state);
    }
}

// Keeps the current render targets and depth buffer and binds count views starting at slot first;
// views must hold count entries, and each non-null entry is reported at slot first + i.
void PixelShader::SetUnorderedAccessViews(uint32_t first, uint32_t count, ID3D11UnorderedAccessView* const* views)
{
    system->GetContext()->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr,
                                                                    nullptr, first, count, views, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (views[i])
            system->NoteBoundView(System::PixelAccess, first + i);
    }
}

ComputeShader::ComputeShader(System* system)
    : Shader(system), shader(nullptr), threadCount{0, 0, 0}, groupSize{0, 0, 0}, warnedCut(false)
{
}

ComputeShader::~ComputeShader()
{
    SafeRelease(shader);
}

// groupSize is zeroed before compiling, so a failed compile leaves no group size from the previous
// source.
bool ComputeShader::Compile(const char* source, int64_t length, const char* entry, const _D3D_SHADER_MACRO* macros)
{
    SafeRelease(shader);
    groupSize[0] = groupSize[1] = groupSize[2] = 0;
    if (!CompileByteCode(source, length, entry, macros, "cs_5_0", "compute"))
        return false;
    HRESULT hr = system->GetDevice()->CreateComputeShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(),
                                                          nullptr, &shader);
    if (!FinishCompile(hr, "compute"))
        return false;
    // The group size is read from the compiled shader's reflection only after creation and
    // reflection succeeded.
    reflection->GetThreadGroupSize(&groupSize[0], &groupSize[1], &groupSize[2]);
    return true;
}

void ComputeShader::SetConstantBuffer(uint32_t slot, ConstantBuffer* buffer)
{
    buffer->Upload();
    ID3D11Buffer* gpuBuffer = buffer->GetBuffer();
    system->GetContext()->CSSetConstantBuffers(slot, 1, &gpuBuffer);
}

void ComputeShader::SetShaderResource(const char* name, ID3D11ShaderResourceView* view)
{
    uint32_t bindPoint;
    if (!FindBindPoint(name, &bindPoint))
        return;
    system->GetContext()->CSSetShaderResources(bindPoint, 1, &view);
    if (view)
        system->NoteBoundView(System::ComputeResource, bindPoint);
}

void ComputeShader::SetSampler(const char* name, Sampler* sampler)
{
    uint32_t bindPoint;
    if (FindBindPoint(name, &bindPoint))
    {
        ID3D11SamplerState* state = sampler ? sampler->GetState() : nullptr;
        system->GetContext()->CSSetSamplers(bindPoint, 1, &state);
    }
}

// Passes no initial counter values; only a non-null view is reported to the system as
// ComputeAccess.
void ComputeShader::SetUnorderedAccessView(uint32_t bindPoint, ID3D11UnorderedAccessView* view)
{
    system->GetContext()->CSSetUnorderedAccessViews(bindPoint, 1, &view, nullptr);
    if (view)
        system->NoteBoundView(System::ComputeAccess, bindPoint);
}

// Stores total thread counts per axis, not groups; Dispatch converts them with the group size.
void ComputeShader::SetThreadCount(uint32_t x, uint32_t y, uint32_t z)
{
    threadCount[0] = x;
    threadCount[1] = y;
    threadCount[2] = z;
}

// Does nothing until a compile succeeded. ComputeDispatchSize turns the stored thread counts and
// the shader's group size into group counts, and when the result is cut to the dispatch limits the
// warning is logged only once per shader object.
void ComputeShader::Dispatch()
{
    if (!shader)
        return;

    DispatchSize size = ComputeDispatchSize(threadCount, groupSize);
    if (size.cut && !warnedCut)
    {
        warnedCut = true;
        Log::Warning("[graphics] A dispatch of %u x %u x %u threads runs %u x %u x %u thread groups of %u x %u x %u "
                     "(at most %u on an axis and %u in all)",
                     threadCount[0], threadCount[1], threadCount[2], size.groups[0], size.groups[1], size.groups[2],
                     groupSize[0], groupSize[1], groupSize[2], MaxDispatchGroupsPerAxis, unsigned(MaxDispatchGroups));
    }
    // The thread counts the dispatch actually covers are written into buffer 0 before
    // SetConstantBuffer uploads it, so the shader sees the counts of this dispatch.
    const float threadsRun[3] = {(float)size.threads[0], (float)size.threads[1], (float)size.threads[2]};
    constantBuffer.SetVariable("v3ThreadSizes", threadsRun, sizeof(threadsRun));

    SetConstantBuffer(0, &constantBuffer);
    ID3D11DeviceContext* context = system->GetContext();
    // The constant buffer is bound before the shader is set and the groups are dispatched.
    context->CSSetShader(shader, nullptr, 0);
    context->Dispatch(size.groups[0], size.groups[1], size.groups[2]);
}

} // namespace Brivet::Graphics
